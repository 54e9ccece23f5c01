#pragma once

#include "models/contact_book/client.h"

#include <vector>

namespace merrow {

// One page of the mini CRM's contacts list. A default-made value is the page for no data (no
// clients, 0 contacts, page 1, next page 1): what a failed contacts request gives.
struct ClientsData {
    std::vector<Client> clients; // in the order of the reply
    long long totalItems = 0;    // the number of contacts the CRM holds
    long long page = 1;          // the page read
    long long nextPage = 1;      // the page after it

    bool operator==(const ClientsData &) const = default;
};

} // namespace merrow
