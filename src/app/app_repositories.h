#pragma once

#include <QString>

#include <memory>

namespace merrow {

class ApiClient;
class MiniCrmAPIDataProvider;

class AppServices;
class LocalStorage;

// Registers the application-wide repositories over the one local store. The shared store data
// providers (`UserDataProvider`, `SettingsDataProvider`) are made at once; every repository is made
// on its first lookup and kept for the life of the process. The store must outlive `services`'
// repositories.
void registerRepositories(AppServices &services, LocalStorage &storage);

// Registers the desktop's facilities: notifications, the taskbar badge, the connectivity monitor,
// the power events, the deep links, the link opener and the folders of the sounds. Tests register fakes of these
// instead.
void registerSystemServices(AppServices &services);

// A new API client for one data provider, configured for this build (user agent, debug proxy).
std::unique_ptr<ApiClient> newApiClient(AppServices &services);
// A new mini-CRM data provider with its own API client; new tokens' expiries are written in the
// system's time zone by the registered clock.
std::unique_ptr<MiniCrmAPIDataProvider> newMiniCrmAPIDataProvider(AppServices &services);
// The API server's address of the endpoint stage.
QString apiBaseUrl(AppServices &services);

} // namespace merrow
