#pragma once

#include "fake_media.h"
#include "support/kamailio_agent.h"

namespace merrow::test {

// A Kamailio test agent with fake media.
struct KamailioAgent : SipTestAgent {
    FakeMediaEngine media;
    KamailioAgent() { setMediaEngine(&media); }
    ~KamailioAgent() override { ua.reset(); } // the engine outlives the user agent
};

} // namespace merrow::test
