#include "app/app_repositories.h"

#include "app/app_services.h"
#include "data_providers/store_data_providers/app_info_data_provider.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "repositories/app_info_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/user_repository.h"

namespace merrow {

void registerRepositories(AppServices &services, LocalStorage &storage)
{
    // Shared objects, made now rather than on first use.
    services.provide<UserDataProvider>([&storage](AppServices &) { return std::make_unique<UserDataProvider>(storage); });
    services.provide<SettingsDataProvider>(
        [&storage](AppServices &) { return std::make_unique<SettingsDataProvider>(storage); });
    services.get<UserDataProvider>();
    services.get<SettingsDataProvider>();

    // The repositories, each made on its first lookup.
    services.provide<UserRepository>(
        [](AppServices &s) { return std::make_unique<UserRepository>(s.get<UserDataProvider>()); });
    services.provide<SettingsRepository>([](AppServices &s) {
        return std::make_unique<SettingsRepository>(s.get<SettingsDataProvider>(), &s.get<UserDataProvider>());
    });
    services.provide<AppInfoRepository>(
        [&storage](AppServices &) { return std::make_unique<AppInfoRepository>(AppInfoDataProvider(storage)); });
}

} // namespace merrow
