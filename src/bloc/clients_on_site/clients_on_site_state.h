/*
 * Defines what the site visitors page can be showing, with one variant holding exactly one of
 * loading, loaded or failed.
 */
#pragma once

#include "models/client_on_site.h"

#include <QString>

#include <variant>
#include <vector>

namespace merrow {

struct ClientsOnSiteLoadingState {
    bool operator==(const ClientsOnSiteLoadingState &) const = default;
};

// An empty list is still a loaded state, so having no visitors is distinct from still loading or
// having failed.
struct ClientsOnSiteLoadedState {
    std::vector<ClientOnSite> list;
    bool operator==(const ClientsOnSiteLoadedState &) const = default;
};

// The last load failed; `message` is the failure's text ("Exception: ...").
struct ClientsOnSiteErrorState {
    QString message;
    bool operator==(const ClientsOnSiteErrorState &) const = default;
};

using ClientsOnSiteState = std::variant<ClientsOnSiteLoadingState, ClientsOnSiteLoadedState, ClientsOnSiteErrorState>;

} // namespace merrow
