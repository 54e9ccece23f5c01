/*
 * Wires the application's services by registering factories with AppServices, keyed by type. A
 * factory runs on the first lookup of its type and looks up its own dependencies then, so one
 * lookup can build a chain of others, and the order of registration matters only where something
 * is fetched during registration. API providers get a fresh client each, while the user and
 * settings providers, the clock and the stage's addresses are shared through AppServices. AppUrls,
 * AppVersion, AppDebug, TimeSource and WindowControl are looked up but not provided here, so the
 * caller must provide them before a factory needs them.
 */
#include "app/app_repositories.h"

#include "app/app_deep_linking.h"

#include "api/api_client.h"
#include "app/app_services.h"
#include "app/app_shutdown.h"
#include "core/app_debug.h"
#include "core/app_urls.h"
#include "core/app_version.h"
#include "data_providers/api_data_providers/authentication_api_data_provider.h"
#include "data_providers/api_data_providers/call_history_data_provider.h"
#include "data_providers/api_data_providers/call_statistic_data_provider.h"
#include "data_providers/api_data_providers/clients_on_site_data_provider.h"
#include "data_providers/api_data_providers/cloud_settings_data_provider.h"
#include "data_providers/api_data_providers/departments_data_provider.h"
#include "data_providers/api_data_providers/employees_api_data_provider.h"
#include "data_providers/api_data_providers/jyx_api_data_provider.h"
#include "data_providers/api_data_providers/messenger_api_data_provider.h"
#include "data_providers/api_data_providers/mini_crm_api_data_provider.h"
#include "data_providers/api_data_providers/qel_version_api_data_provider.h"
#include "data_providers/api_data_providers/tessar_info_api_data_provider.h"
#include "data_providers/store_data_providers/app_info_data_provider.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "data_providers/system_data_providers/sip_user_agent_stack.h"
#include "platform/connectivity_monitor.h"
#include "platform/freedesktop_notifications.h"
#include "platform/launcher_entry_badge.h"
#include "platform/system_power_events.h"
#include "platform/url_launcher.h"
#include "platform/window_control.h"
#include "repositories/app_info_repository.h"
#include "repositories/audio_device_repository.h"
#include "repositories/authentication_repository.h"
#include "repositories/call_history_repository.h"
#include "repositories/call_statistic_repository.h"
#include "repositories/clients_on_site_repository.h"
#include "repositories/connectivity_repository.h"
#include "repositories/contact_book_repository.h"
#include "repositories/general_player.h"
#include "repositories/messenger_api_repository.h"
#include "repositories/messenger_chat_wss_repository.h"
#include "repositories/notification_repository.h"
#include "repositories/notification_taskbar_repository.h"
#include "repositories/notification_wss_repository.h"
#include "repositories/power_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/sipua_repository.h"
#include "repositories/telephony_data_store_repository.h"
#include "repositories/tessar_info_repository.h"
#include "repositories/user_repository.h"
#include "repositories/version_repository.h"
#include "repositories/window_repository.h"

#include <QCoreApplication>
#include <QTimeZone>

namespace merrow {

// The client belongs to the caller and is not shared, so each provider built with it has its own.
// The timers come from the registered TimeSource, so a test that replaces that source also
// controls the client's timers.
std::unique_ptr<ApiClient> newApiClient(AppServices &services)
{
    ApiClientConfig config = ApiClientConfig::forBuild(services.get<AppVersion>(), services.get<AppDebug>());
    config.timers = services.get<TimeSource>().timers;
    return std::make_unique<ApiClient>(std::move(config));
}

QString apiBaseUrl(AppServices &services)
{
    return services.get<AppUrls>().stage().apiBaseUrl();
}

// The ids of the signed-in user's channels: the project id and the messenger id.
static ChannelIdsProvider channelIds(UserDataProvider &users)
{
    // The user is read again on each call, so the ids follow a sign-in, a sign-out or a change of
    // account without the channel being rebuilt. With no stored user the answer is empty. The
    // lambda keeps a reference, so the user provider must outlive every channel that holds it.
    return [&users]() -> std::optional<ChannelIds> {
        const std::optional<User> user = users.getUser();
        if (!user)
            return std::nullopt;
        return ChannelIds{QString::number(user->id), user->veskId};
    };
}

std::unique_ptr<MiniCrmAPIDataProvider> newMiniCrmAPIDataProvider(AppServices &services)
{
    // The time zone is read when the provider is made, so a change of the system's zone during the
    // run does not reach an existing provider.
    return std::make_unique<MiniCrmAPIDataProvider>(
        newApiClient(services), apiBaseUrl(services),
        DateEnv{services.get<TimeSource>().clock, QTimeZone::systemTimeZone()});
}

// Fits the providers whose constructor takes just a client and the base address. Those that need
// more, such as a clock, a realm or a second address, are constructed by hand in their factories
// below.
template <class Provider>
static std::unique_ptr<Provider> newApiProvider(AppServices &services)
{
    return std::make_unique<Provider>(newApiClient(services), apiBaseUrl(services));
}

// The shared store data providers, made now rather than on first use, and the signed-in close.
static void registerStoreServices(AppServices &services, LocalStorage &storage)
{
    services.provide<UserDataProvider>(
        [&storage](AppServices &) { return std::make_unique<UserDataProvider>(storage); });
    services.provide<SettingsDataProvider>(
        [&storage](AppServices &) { return std::make_unique<SettingsDataProvider>(storage); });
    // These lookups run the two factories on the spot, so they must come after the registrations
    // above.
    services.get<UserDataProvider>();
    services.get<SettingsDataProvider>();

    // The signed-in close: store, SIP user agent, then the event loop.
    services.provide<AppShutdown>([&storage](AppServices &s) {
        // SIPUARepository is registered after this factory, which works because the lookup waits
        // until AppShutdown is first asked for. That lookup builds the SIP repository if nothing
        // has used it yet. The quit callback only asks the event loop to end;
        // QCoreApplication::quit returns to its caller.
        return std::make_unique<AppShutdown>(storage, s.get<SIPUARepository>(), s.get<WindowControl>(),
                                             s.get<TimeSource>(), [] { QCoreApplication::quit(); });
    });
}

// The account and the program around it: notifications, the user, signing in, settings, the
// build's version, the two channels, audio devices, the taskbar badge and call statistics.
static void registerAccountRepositories(AppServices &services, LocalStorage &storage)
{
    // The platform as the controllers see it.
    services.provide<ConnectivityRepository>(
        [](AppServices &s) { return std::make_unique<ConnectivityRepository>(s.get<ConnectivityMonitor>()); });
    services.provide<PowerRepository>(
        [](AppServices &s) { return std::make_unique<PowerRepository>(s.get<SystemPowerEvents>()); });
    services.provide<WindowRepository>(
        [](AppServices &s) { return std::make_unique<WindowRepository>(s.get<WindowControl>()); });
    services.provide<NotificationRepository>(
        [](AppServices &s) { return std::make_unique<NotificationRepository>(s.get<DesktopNotifications>()); });
    services.provide<UserRepository>([](AppServices &s) {
        return std::make_unique<UserRepository>(s.get<UserDataProvider>(), newApiProvider<JYXAPIDataProvider>(s));
    });
    services.provide<AuthenticationRepository>([](AppServices &s) {
        // The clock is dereferenced, so TimeSource must carry one by the time this repository is
        // first looked up. The SIP realm is taken from the stage at that moment and is not read
        // again by this factory.
        auto api = std::make_unique<AuthenticationAPIDataProvider>(
            newApiClient(s), apiBaseUrl(s), s.get<AppUrls>().stage().sipRealm(), *s.get<TimeSource>().clock);
        return std::make_unique<AuthenticationRepository>(std::move(api), s.get<SettingsDataProvider>(),
                                                          s.get<UserDataProvider>(), &s.get<WindowControl>());
    });
    services.provide<SettingsRepository>([](AppServices &s) {
        return std::make_unique<SettingsRepository>(s.get<SettingsDataProvider>(), &s.get<UserDataProvider>(),
                                                    newApiProvider<CloudSettingsDataProvider>(s));
    });
    services.provide<AppInfoRepository>(
        [&storage](AppServices &) { return std::make_unique<AppInfoRepository>(AppInfoDataProvider(storage)); });
    services.provide<VersionRepository>([&storage](AppServices &s) {
        return std::make_unique<VersionRepository>(AppInfoDataProvider(storage),
                                                   newApiProvider<QELVersionAPIDataProvider>(s));
    });
    // This channel and the notification channel below each get their own id callback over the one
    // UserDataProvider, so both see the same account when they ask.
    services.provide<MessengerChatWSSRepository>([](AppServices &s) {
        return std::make_unique<MessengerChatWSSRepository>(channelIds(s.get<UserDataProvider>()),
                                                            s.get<AppUrls>().stage().values(), s.get<TimeSource>());
    });
    services.provide<NotificationWSSRepository>([](AppServices &s) {
        return std::make_unique<NotificationWSSRepository>(channelIds(s.get<UserDataProvider>()),
                                                           s.get<AppUrls>().stage().values(), s.get<TimeSource>());
    });
    services.provide<AudioDeviceRepository>([](AppServices &) { return std::make_unique<AudioDeviceRepository>(); });
    services.provide<NotificationTaskbarRepository>(
        [](AppServices &s) { return std::make_unique<NotificationTaskbarRepository>(s.get<TaskbarBadge>()); });
    services.provide<CallStatisticRepository>([](AppServices &s) {
        return std::make_unique<CallStatisticRepository>(newApiProvider<CallStatisticDataProvider>(s),
                                                         s.get<UserDataProvider>());
    });
}

// The SIP user agent of the signed-in account, over the stage's SIP and STUN settings.
static std::unique_ptr<SIPUARepository> newSipUaRepository(AppServices &s)
{
    const StageValues &stage = s.get<AppUrls>().stage().values();
    SIPUARepository::Config config;
    config.userAgent = s.get<AppVersion>().sipUserAgent();
    config.sipPort = stage.sipPort;
    config.serviceStunServer = stage.serviceStunServer;
    config.publicStunServers = stage.publicStunServers;
    config.sipLogs = s.get<AppDebug>().sipLogs;
    // The address of the audio device provider goes into the config, and this lookup builds
    // AudioDeviceRepository if needed. That repository must live as long as any stack made from
    // the config.
    SipUserAgentStack::Config stack{s.get<TimeSource>(), &s.get<AudioDeviceRepository>().dataProvider(), false,
                                    stage.iceLoopbackCandidates, 0};
    // The base config is captured by value because the callback outlives this function. Each call
    // works on its own copy and sets sipLogs from its argument, so makeStack(true) followed by
    // makeStack(false) gives one stack with SIP logs and one without, and the stored config stays
    // as it was.
    config.makeStack = [stack](bool sipLogs) {
        SipUserAgentStack::Config withLogs = stack;
        withLogs.sipLogs = sipLogs;
        return std::make_unique<SipUserAgentStack>(withLogs);
    };
    return std::make_unique<SIPUARepository>(s.get<SettingsDataProvider>(), s.get<UserDataProvider>(),
                                             std::move(config));
}

// Calls: the SIP user agent, the caller data of its calls, and caller information.
static void registerCallRepositories(AppServices &services)
{
    // Telephony: the SIP user agent of the signed-in account and the caller data of its calls.
    services.provide<SIPUARepository>([](AppServices &s) { return newSipUaRepository(s); });
    services.provide<TelephonyDataStoreRepository>(
        [](AppServices &) { return std::make_unique<TelephonyDataStoreRepository>(); });

    // Caller information and the mini CRM: the repository has its own mini-CRM provider; the one
    // offered by itself is another instance.
    services.provide<MiniCrmAPIDataProvider>([](AppServices &s) { return newMiniCrmAPIDataProvider(s); });
    services.provide<TessarInfoRepository>([](AppServices &s) {
        return std::make_unique<TessarInfoRepository>(
            s.get<UserDataProvider>(), s.get<SettingsDataProvider>(),
            std::make_unique<TessarInfoAPIDataProvider>(newApiClient(s), apiBaseUrl(s),
                                                        s.get<AppUrls>().stage().reportsUrl()),
            newMiniCrmAPIDataProvider(s));
    });
}

// The messenger and the directory.
static void registerDirectoryRepositories(AppServices &services)
{
    // Messenger: the messenger service client, as the stored user's messenger id.
    services.provide<MessengerAPIRepository>([](AppServices &s) {
        return std::make_unique<MessengerAPIRepository>(s.get<UserDataProvider>(),
                                                        newApiProvider<MessengerAPIDataProvider>(s));
    });

    // Directory: contact book, call history and site visitors, each with its 5 s result cache.
    services.provide<ContactBookRepository>([](AppServices &s) {
        // Three providers mean three separate API clients: employees, departments and the mini
        // CRM. The mini-CRM provider is not the registered one, so replacing the registered
        // MiniCrmAPIDataProvider does not change what the contact book uses.
        return std::make_unique<ContactBookRepository>(
            s.get<UserDataProvider>(), newApiProvider<EmployeesAPIDataProvider>(s),
            newApiProvider<DepartmentsDataProvider>(s), newMiniCrmAPIDataProvider(s), s.get<SettingsDataProvider>(),
            s.get<TimeSource>());
    });
    services.provide<CallHistoryRepository>([](AppServices &s) {
        // One copy of the TimeSource serves both the API provider and the repository, so the two
        // work by the same clock.
        const TimeSource time = s.get<TimeSource>();
        auto api = std::make_unique<CallHistoryDataProvider>(newApiClient(s), apiBaseUrl(s),
                                                             DateEnv{time.clock, QTimeZone::systemTimeZone()});
        return std::make_unique<CallHistoryRepository>(s.get<UserDataProvider>(), s.get<SettingsDataProvider>(),
                                                       std::move(api), time);
    });
    services.provide<ClientsOnSiteRepository>([](AppServices &s) {
        return std::make_unique<ClientsOnSiteRepository>(
            s.get<UserDataProvider>(), newApiProvider<ClientsOnSiteDataProvider>(s), s.get<TimeSource>());
    });
}

// Only the first step builds anything; the other three calls just add factories, so their order
// among themselves is free. The lambdas that need the storage hold a reference to it, not a copy.
void registerRepositories(AppServices &services, LocalStorage &storage)
{
    registerStoreServices(services, storage);
    // The repositories, each made on its first lookup.
    registerAccountRepositories(services, storage);
    registerCallRepositories(services);
    registerDirectoryRepositories(services);
}

// Registers under the types the repositories look up, so it has to run, or fakes have to be
// registered, before the first lookup of a repository that uses one of them.
void registerSystemServices(AppServices &services)
{
    // sessionBus is called on the first lookup, not at registration, and hands out the
    // process-wide connection to the session bus, which the badge below shares.
    services.provide<DesktopNotifications>(
        [](AppServices &) { return std::make_unique<FreedesktopNotifications>(QDBusConnection::sessionBus()); });
    services.provide<TaskbarBadge>([](AppServices &) {
        return std::make_unique<LauncherEntryBadge>(QDBusConnection::sessionBus(),
                                                    QStringLiteral("merrow-desk.desktop"));
    });
    // The stage's address is read when the monitor is first looked up, so a stage changed after
    // that does not reach the monitor through this factory.
    services.provide<ConnectivityMonitor>(
        [](AppServices &s) { return ConnectivityMonitor::forApi(apiBaseUrl(s), s.get<TimeSource>()); });
    services.provide<SystemPowerEvents>([](AppServices &s) {
        return std::make_unique<SystemPowerEvents>(std::make_unique<LogindPowerEventSource>(), s.get<TimeSource>());
    });
    services.provide<AppDeepLinking>([](AppServices &) { return std::make_unique<AppDeepLinking>(); });
    services.provide<UrlLauncher>([](AppServices &) { return std::make_unique<DesktopUrlLauncher>(); });
    // Keeping the folders behind a lookup lets a test point the player at other files;
    // buildVoIPBloc reads them for each player it makes.
    services.provide<GeneralPlayer::Folders>([](AppServices &) {
        return std::make_unique<GeneralPlayer::Folders>(
            GeneralPlayer::Folders{GeneralPlayer::defaultRingtoneFolder(), GeneralPlayer::defaultAudioAssetsFolder()});
    });
}

} // namespace merrow
