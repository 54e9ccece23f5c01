/*
 * Shared ground for client tests: a client configuration with the caller's timers, failures turned
 * into their classified form, and a fixture that owns a fake server for each test.
 */
#pragma once

#include "api/api_client.h"
#include "api/api_exception.h"
#include "support/fake_service.h"
#include "support/log_capture.h"
#include "support/test_tls.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace merrow::test {

inline ApiClientConfig testClientConfig(Timers *timers)
{
    ApiClientConfig config;
    config.userAgent = QStringLiteral("JsSIP linux merrow-desk 1.0.0 main 0123456789abcdef");
    config.timers = timers;
    // Records a test failure for null timers but still returns the configuration.
    EXPECT_NE(timers, nullptr);
    return config;
}

// The classified form of a failure.
inline std::shared_ptr<const ApiException> classified(std::exception_ptr error)
{
    return ApiException::handleException(std::move(error));
}

class FakeServiceTest : public ::testing::Test {
protected:
    // Runs once per suite, before the first fixture and its fake server are created.
    static void SetUpTestSuite() { trustTestCa(); }
    FakeService fake;
};

} // namespace merrow::test
