#pragma once

#include "models/client_on_site.h"

#include <variant>
#include <vector>

namespace merrow {

// Load the visitors (the page on creation and by the reload button, the controller when the
// internet comes back).
struct ClientsOnSiteLoadEvent {
    bool operator==(const ClientsOnSiteLoadEvent &) const = default;
};

// The repository refreshed its cache in the background.
struct ClientsOnSiteDeferredUpdateEvent {
    std::vector<ClientOnSite> list;
    bool operator==(const ClientsOnSiteDeferredUpdateEvent &) const = default;
};

using ClientsOnSiteEvent = std::variant<ClientsOnSiteLoadEvent, ClientsOnSiteDeferredUpdateEvent>;

} // namespace merrow
