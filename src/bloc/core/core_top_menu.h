#pragma once

#include "bloc/core/core_state.h"
#include "bloc/voip/voip_state.h"

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

namespace merrow {

// One line of the top menu. `text` is the English text (translated when shown); `icon` an
// interface icon name. The profile line and the dividers are not selectable.
struct CoreTopMenuItem {
    enum class Kind { profile, divider, status, action };
    Kind kind = Kind::action;
    QString text;
    QString key;
    QString icon;
    QColor color;
    std::optional<AppStatus> status; // the availability a status item sets
    bool operator==(const CoreTopMenuItem &) const = default;
};

// What the top menu holds and how it colours its lines; the header draws it.
class CoreTopMenu {
public:
    // The lines in order: profile, divider, the four availabilities, divider, "Settings",
    // "Support", "About", "Logout", and "Debug" only in debug mode.
    static std::vector<CoreTopMenuItem> items(bool debugMode);
    // The colour of an availability: green online, orange for both timed do-not-disturbs, red.
    static QColor statusColor(AppStatus status);
    // The key of an availability item ("online", "dnd1h", "dnd1d", "dnd").
    static QString statusKey(AppStatus status);
    // The icon colour of `item`: the current availability's colour on the item of that
    // availability, the item's own colour otherwise.
    static QColor iconColor(const CoreTopMenuItem &item, AppStatus current);
};

// The four lasting banners of the main page, in their order; a later fault banner lies above an
// earlier one, and the version banner has a strip of its own below them.
enum class CoreBanner { pbx, internet, newVersion, audio };

struct CoreBanners {
    bool pbx = false;
    bool internet = false;
    bool newVersion = false;
    bool audio = false;
    bool operator==(const CoreBanners &) const = default;
    bool shows(CoreBanner banner) const;
};

// Which banners a state shows: the SIP server one unless the transport is up and the internet
// there, the internet one without internet, the version one for any severity but none, the audio
// one on a device access error.
CoreBanners visibleBanners(const CoreState &core, KamailioTransportStatus transport);

// The background of the version banner: green minor, orange major, red critical.
QColor newVersionColor(NewVersionSeverity severity);

} // namespace merrow
