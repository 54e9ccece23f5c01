#pragma once

#include "support/fake_service.h"

#include <QDateTime>

#include <optional>

namespace merrow::test {

// The visitors on the test project's site (project 101 of fake_sign_in.h): a named visitor with a
// web client id, and one without a name or client id. Keyed by visitor id, in an order that
// differs from the keys' sorted order. `now` dates their sessions; without it, the time of each
// request.
struct FakeSiteVisitors {
    std::optional<QDateTime> now;
    long long projectId = 101;

    // The "result" object of "getRealtimeUsers".
    FakeJson visitorsJson() const;
};

// Scripts "getRealtimeUsers" on "/jyx-pi/api/start": the visitors of `visitors.projectId`, an empty
// object for any other project. `visitors` is copied.
void scriptSiteVisitors(FakeService &service, const FakeSiteVisitors &visitors = {});

} // namespace merrow::test
