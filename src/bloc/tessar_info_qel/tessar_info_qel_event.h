#pragma once

#include <QString>

#include <variant>

namespace merrow {

// Load the analytics of a client id; an empty one gives the empty state.
struct TessarInfoQELRequestEvent {
    QString clientId;
    bool operator==(const TessarInfoQELRequestEvent &) const = default;
};

// The visitor is on the site now (or the internet is back): reload without the loading state and
// mark the visitor live.
struct TessarInfoQELAddClientLiveInSiteEvent {
    QString clientId;
    bool operator==(const TessarInfoQELAddClientLiveInSiteEvent &) const = default;
};

// The view has shown the error's message: the next state no longer asks for it.
struct TessarInfoQELShowErrorMessageEvent {
    QString clientId;
    QString message;
    bool showMessage = false;
    bool operator==(const TessarInfoQELShowErrorMessageEvent &) const = default;
};

using TessarInfoQELEvent =
    std::variant<TessarInfoQELRequestEvent, TessarInfoQELAddClientLiveInSiteEvent, TessarInfoQELShowErrorMessageEvent>;

} // namespace merrow
