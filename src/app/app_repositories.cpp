#include "app/app_repositories.h"

#include "api/api_client.h"
#include "app/app_debug.h"
#include "app/app_services.h"
#include "app/app_urls.h"
#include "app/app_version.h"
#include "data_providers/api_data_providers/authentication_api_data_provider.h"
#include "data_providers/api_data_providers/call_statistic_data_provider.h"
#include "data_providers/api_data_providers/jyx_api_data_provider.h"
#include "data_providers/store_data_providers/app_info_data_provider.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "platform/window_control.h"
#include "repositories/app_info_repository.h"
#include "repositories/authentication_repository.h"
#include "repositories/call_statistic_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/user_repository.h"

namespace merrow {

namespace {

// A new client of its own for one data provider: headers and failure counts are never shared.
std::unique_ptr<ApiClient> newClient(AppServices &services)
{
    ApiClientConfig config = ApiClientConfig::forBuild(services.get<AppVersion>(), services.get<AppDebug>());
    config.timers = services.get<TimeSource>().timers;
    return std::make_unique<ApiClient>(std::move(config));
}

QString apiBaseUrl(AppServices &services)
{
    return services.get<AppUrls>().stage().apiBaseUrl();
}

} // namespace

void registerRepositories(AppServices &services, LocalStorage &storage)
{
    // Shared objects, made now rather than on first use.
    services.provide<UserDataProvider>([&storage](AppServices &) { return std::make_unique<UserDataProvider>(storage); });
    services.provide<SettingsDataProvider>(
        [&storage](AppServices &) { return std::make_unique<SettingsDataProvider>(storage); });
    services.get<UserDataProvider>();
    services.get<SettingsDataProvider>();

    // The repositories, each made on its first lookup.
    services.provide<UserRepository>([](AppServices &s) {
        return std::make_unique<UserRepository>(
            s.get<UserDataProvider>(), std::make_unique<JYXAPIDataProvider>(newClient(s), apiBaseUrl(s)));
    });
    services.provide<AuthenticationRepository>([](AppServices &s) {
        auto api = std::make_unique<AuthenticationAPIDataProvider>(
            newClient(s), apiBaseUrl(s), s.get<AppUrls>().stage().sipRealm(), *s.get<TimeSource>().clock);
        WindowControl *window = s.isRegistered<WindowControl>() ? &s.get<WindowControl>() : nullptr;
        return std::make_unique<AuthenticationRepository>(std::move(api), s.get<SettingsDataProvider>(),
                                                          s.get<UserDataProvider>(), window);
    });
    services.provide<SettingsRepository>([](AppServices &s) {
        return std::make_unique<SettingsRepository>(s.get<SettingsDataProvider>(), &s.get<UserDataProvider>());
    });
    services.provide<AppInfoRepository>(
        [&storage](AppServices &) { return std::make_unique<AppInfoRepository>(AppInfoDataProvider(storage)); });
    services.provide<CallStatisticRepository>([](AppServices &s) {
        return std::make_unique<CallStatisticRepository>(
            std::make_unique<CallStatisticDataProvider>(newClient(s), apiBaseUrl(s)), s.get<UserDataProvider>());
    });
}

} // namespace merrow
