#pragma once

#include "app/app_services.h"
#include "core/app_debug.h"
#include "core/app_urls.h"
#include "core/app_version.h"
#include "core/clock.h"

namespace merrow::test {

// The configuration start-up registers, with test values: a fixed build, debug mode off, and
// every address pointing at `apiBaseUrl` or at least at this machine, no STUN servers and ICE on
// 127.0.0.1. The time source is always given, so a test never runs on the wall clock without
// saying so.
struct TestAppConfig {
    TestAppConfig(QString apiBaseUrl, TimeSource clock)
        : version(AppInfo{"merrow-desk", "1.2.3", "main", "0123456789abcdef0123456789abcdef01234567", "linux"}),
          time(clock)
    {
        StageValues values;
        values.apiBaseUrl = std::move(apiBaseUrl);
        values.wssHost = QStringLiteral("127.0.0.1");
        values.serviceStunServer.clear();
        values.publicStunServers.clear();
        values.iceLoopbackCandidates = true;
        urls.ensureInitialized(std::make_shared<ProdStage>(values));
    }

    void provideTo(AppServices &services)
    {
        services.provideInstance<AppVersion>(&version);
        services.provideInstance<AppDebug>(&debug);
        services.provideInstance<AppUrls>(&urls);
        services.provideInstance<TimeSource>(&time);
    }

    AppVersion version;
    AppDebug debug;
    AppUrls urls;
    TimeSource time;
};

} // namespace merrow::test
