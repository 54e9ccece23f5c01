#pragma once

#include "support/demo_program.h"
#include "support/kamailio_agent.h"
#include "support/kamailio_harness.h"
#include "support/program_process.h"
#include "support/pulse_audio.h"
#include "support/virtual_time.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>

namespace merrow::test {

// A test of the program's own widgets against the demo environment: the demo service, its
// Kamailio and the demo peer started, the program signed in on the main page, its time virtual.
// Skips where the environment cannot run (no service build, no Kamailio, or no sound server when
// `needsSound`), and shows the service's output when a case fails.
class DemoProgramTest : public ::testing::Test {
protected:
    explicit DemoProgramTest(bool needsSound = true) : m_needsSound(needsSound) {}

    void SetUp() override
    {
        if (fakeServicePath().isEmpty())
            GTEST_SKIP() << "merrow-fake-service is not built";
        if (!KamailioHarness::available())
            GTEST_SKIP() << "kamailio is not installed: run scripts/setup";
        if (m_needsSound)
            REQUIRE_PULSE_AUDIO();
        ASSERT_TRUE(program.startService()) << program.error().toStdString();
        ASSERT_TRUE(program.signIn()) << program.error().toStdString();
    }
    void TearDown() override
    {
        if (HasFailure())
            std::cerr << "service output:\n" << program.service().output().toStdString() << "\n";
    }

    // Lets queued events run and moves the program's time on a little: network waits stay real.
    void pump()
    {
        QCoreApplication::processEvents();
        timers.advance(std::chrono::milliseconds(10));
        QCoreApplication::processEvents();
    }
    bool waitFor(const std::function<bool()> &done, std::chrono::milliseconds limit = kNetworkWait)
    {
        return program.waitFor(done, limit);
    }
    // The page on top of the program's navigator, when it is a `Page`.
    template <class Page>
    Page *top() const
    {
        return qobject_cast<Page *>(program.topPage());
    }

    VirtualClock clock;
    VirtualTimers timers{clock};
    DemoProgram program{timers.source(), [this] { pump(); }};

private:
    bool m_needsSound;
};

} // namespace merrow::test
