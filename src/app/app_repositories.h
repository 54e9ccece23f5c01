#pragma once

namespace merrow {

class AppServices;
class LocalStorage;

// Registers the application-wide repositories over the one local store. The shared store data
// providers (`UserDataProvider`, `SettingsDataProvider`) are made at once; every repository is made
// on its first lookup and kept for the life of the process. The store must outlive `services`'
// repositories.
void registerRepositories(AppServices &services, LocalStorage &storage);

} // namespace merrow
