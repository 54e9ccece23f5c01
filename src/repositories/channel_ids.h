#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace merrow {

// The ids the channels of the signed-in user are opened with.
struct ChannelIds {
    QString accountId;             // the project account's id, decimal text
    std::optional<QString> veskId; // the manager's messenger id; none: no messenger channel
    bool operator==(const ChannelIds &) const = default;
};

// Reads the ids of the stored user; none when no user is stored.
using ChannelIdsProvider = std::function<std::optional<ChannelIds>()>;

// connect() of a channel repository without a stored user.
class NoStoredUserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace merrow
