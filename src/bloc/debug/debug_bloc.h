#pragma once

#include "bloc/bloc.h"
#include "core/json_read.h"

#include <optional>
#include <variant>

namespace merrow {

// What the debug page shows of the stored records, as they were when it was opened: the user,
// the settings (the stored document or the defaults) and the build information, each in its JSON
// form; none when nothing is stored.
struct DebugState {
    std::optional<Json> user;
    Json settings = Json::object();
    std::optional<Json> appInfo;
    bool operator==(const DebugState &) const = default;
};

// The debug page's controller has no events, so its state never changes after creation; the base's
// set of events holds only the empty one.
using DebugEvent = std::variant<std::monostate>;

class AppInfoRepository;
class SettingsRepository;
class UserRepository;

class DebugBloc : public Bloc<DebugBloc, DebugState, DebugEvent> {
    Q_OBJECT
public:
    explicit DebugBloc(DebugState state, TimeSource time, QObject *parent = nullptr)
        : Bloc(QStringLiteral("DebugBloc"), std::move(state), time, parent)
    {}
    // Reads the three records once.
    DebugBloc(AppInfoRepository &appInfo, SettingsRepository &settings, UserRepository &users, TimeSource time,
              QObject *parent = nullptr);

private:
    friend Bloc;
    void handle(const std::monostate &) {}
};

} // namespace merrow
