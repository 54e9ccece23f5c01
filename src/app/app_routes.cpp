/*
 * Builds the pages behind the navigator's routes and connects them to the services. getRoutes
 * returns builders that run when a route is opened; "/core" first makes the call controller, then
 * the main controller that refers to it, and hands both to the page. Callbacks made here that push
 * or pop pages hold the navigator through a QPointer and, once it is gone, do nothing or free the
 * page they were given. The AppServices reference is captured by the builders and page callbacks,
 * so the services must outlive both.
 */
#include "app/app_routes.h"

#include "app/app_deep_linking.h"
#include "app/app_services.h"
#include "app/app_shutdown.h"
#include "app/call_routes.h"
#include "app/caller_info_routes.h"
#include "app/window_manager_service.h"
#include "bloc/authentication/authentication_bloc.h"
#include "core/app_debug.h"
#include "core/app_logs.h"
#include "core/app_urls.h"
#include "core/app_version.h"
#include "core/translations.h"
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
#include "repositories/user_repository.h"
#include "repositories/version_repository.h"
#include "repositories/window_repository.h"
#include "ui/navigator.h"
#include "ui/widgets/page_frames.h"
#include "views/core/core_page.h"
#include "views/debug/debug_view.h"
#include "views/login/login_view.h"
#include "views/splash/splash_page.h"

#include <QPointer>

namespace merrow {

namespace {

// The arguments are optional: none gives a default LoginRoutesArguments, and a value of another
// type gives the same default with a warning. The pointer form of any_cast makes this possible,
// since it returns null on a mismatch where the reference form would throw. The view takes over
// the controller, so each opening of the page gets a new one.
QWidget *buildLogin(AppServices &services, const std::any &arguments)
{
    LoginRoutesArguments login;
    if (const auto *given = std::any_cast<LoginRoutesArguments>(&arguments))
        login = *given;
    else if (arguments.has_value())
        log().w(QStringLiteral("getRoutes: \"/login\" got arguments of another type"));
    const AppStage &stage = services.get<AppUrls>().stage();
    LoginPageLinks links{stage.webAppUrl() + QStringLiteral("/login?form=forgot-your-password"), stage.siteUrl(),
                         stage.values().personalDataEmail, services.get<UrlLauncher>()};
    BlocHandle<LoginBloc> bloc(new LoginBloc(services.get<AuthenticationRepository>(), services.get<PowerRepository>(),
                                             services.get<TimeSource>()));
    return new LoginView(std::move(bloc), std::move(links), std::move(login));
}

} // namespace

// Makes the controller and ties a deep-link handler to its lifetime. Numbers from later links
// reach it through the handler; the start number is offered as a callback, so it is consumed when
// the controller calls it and not while the controller is being wired.
BlocHandle<VoIPBloc> buildVoIPBloc(AppServices &services)
{
    // A snapshot: the player starts with the ringtone volume saved at this moment, and later
    // changes have to reach it another way.
    const Settings settings = services.get<SettingsRepository>().getSettings();
    AppDeepLinking &deepLinks = services.get<AppDeepLinking>();
    VoIPBloc::Dependencies dependencies{
        services.get<SIPUARepository>(),
        services.get<UserRepository>(),
        services.get<NotificationRepository>(),
        services.get<SettingsRepository>(),
        services.get<AuthenticationRepository>(),
        services.get<TelephonyDataStoreRepository>(),
        &services.get<WindowRepository>(),
        std::make_unique<GeneralPlayer>(settings.notificationsAndSoundsSettings.ringtoneVolumeLevel,
                                        services.get<GeneralPlayer::Folders>()),
        services.get<AppUrls>().stage().values().sipDomain,
        [&deepLinks] { return deepLinks.takeInitialNumber(); },
    };
    BlocHandle<VoIPBloc> bloc(new VoIPBloc(std::move(dependencies), services.get<TimeSource>()));
    // The handler is stored in AppDeepLinking, which can outlive the controller, so it holds a
    // QPointer, which turns null on destruction, instead of a bare pointer.
    QPointer<VoIPBloc> target(bloc.get());
    auto handler = std::make_shared<Subscription>(deepLinks.addPhoneHandler([target](const QString &number) {
        if (target)
            target->handleDeepLinkNumber(number);
    }));
    // The connection keeps the last reference to the subscription after this function returns, so
    // the handler stays registered. Closing the controller resets it, which stops numbers arriving
    // between closing and destruction; the QPointer covers the time after that.
    QObject::connect(bloc.get(), &BlocBase::closed, bloc.get(), [handler] { handler->reset(); });
    return bloc;
}

namespace {

// The session's main controller, over the call controller it feeds. It follows the root's
// navigator and the main window, and applies the application settings at once.
BlocHandle<CoreBloc> buildCoreBloc(AppServices &services, VoIPBloc &voip)
{
    WindowControl &window = services.get<WindowControl>();
    Navigator &navigator = services.get<Navigator>();
    CoreBloc::Dependencies dependencies{
        services.get<UserRepository>(),
        services.get<NotificationRepository>(),
        services.get<NotificationTaskbarRepository>(),
        voip,
        services.get<NotificationWSSRepository>(),
        services.get<MessengerChatWSSRepository>(),
        services.get<MessengerAPIRepository>(),
        services.get<SettingsRepository>(),
        services.get<CallHistoryRepository>(),
        services.get<ContactBookRepository>(),
        services.get<ClientsOnSiteRepository>(),
        services.get<AudioDeviceRepository>(),
        services.get<VersionRepository>(),
        services.get<CallStatisticRepository>(),
        services.get<ConnectivityRepository>(),
        services.get<PowerRepository>(),
        services.get<WindowRepository>(),
        [&window](const ApplicationSettings &settings) { WindowManagerService(window).setupWindowSize(settings); },
        [&navigator](std::function<void(const QString &)> onTopRoute) {
            // The navigator is the context object, so Qt ends the connection if the navigator goes
            // first; otherwise releasing the returned subscription ends it.
            return Subscription::ofConnection(
                QObject::connect(&navigator, &Navigator::topRouteChanged, &navigator, std::move(onTopRoute)));
        },
    };
    BlocHandle<CoreBloc> bloc(new CoreBloc(std::move(dependencies), services.get<TimeSource>()));
    bloc->add(ApplyAppSettingsEvent{});
    return bloc;
}

// A page over the main page that the later steps fill: its title and the placeholder.
QWidget *comingSoonPage(const QString &title, QPointer<Navigator> guard)
{
    return new SimplePage(new ComingSoon, title, [guard] {
        if (guard)
            guard->pop();
    });
}

QWidget *buildCore(AppServices &services)
{
    // The call controller comes first because the main controller takes a reference to it. Moving
    // the handles into the page later moves ownership, not the controllers, so that reference
    // stays valid.
    BlocHandle<VoIPBloc> voip = buildVoIPBloc(services);
    BlocHandle<CoreBloc> core = buildCoreBloc(services, *voip);
    Navigator &navigator = services.get<Navigator>();
    const AppStage &stage = services.get<AppUrls>().stage();
    QPointer<Navigator> guard(&navigator);
    CorePageLinks links{
        .launcher = services.get<UrlLauncher>(),
        .downloadUrl = stage.downloadUrl(),
        .termsOfUseUrl = stage.termsOfUseUrl(),
        .supportChatUrl = stage.supportChatUrl(),
        .buildName = services.get<AppVersion>().fullName(),
        .debugMode = services.get<AppDebug>().qelDebug,
        .time = services.get<TimeSource>(),
        .switchLanguage = [&services](const QString &lang) { services.get<Translations>().setLanguage(lang); },
        .pushPage =
            [guard](QWidget *page, const QString &name) {
                // The push hands the page over to the navigator. With the navigator gone nobody
                // would take it, so it is deleted here; the caller must not count on the page
                // existing after the call.
                if (guard)
                    guard->push(name, page);
                else
                    delete page;
            },
        .popPage =
            [guard] {
                if (guard)
                    guard->pop();
            },
        .navigator = &navigator,
        .buildCallView = [&services](const CallViewContext &context, const QString &number) -> QWidget * {
            return buildCallView(services, context, number);
        },
        .buildSmsChat = [guard](const CallViewContext &, const SMSMessengerDialogChatArgs &) -> QWidget * {
            return comingSoonPage(QStringLiteral("SMS"), guard);
        },
        .openSettings =
            [guard] {
                if (guard)
                    guard->push(QStringLiteral("SettingsView"), comingSoonPage(QStringLiteral("Settings"), guard));
            },
        .openDebug =
            [&services, guard] {
                if (guard)
                    openDebugView(services, *guard);
            },
        .logout = [&services] { services.get<AuthenticationBloc>().add(AuthenticationLogoutRequested{}); },
        .closeApp = [&services] { services.get<AppShutdown>().run(); },
    };
    return new CorePage(std::move(voip), std::move(core), std::move(links));
}

} // namespace

// Building happens in the callbacks, so calling getRoutes makes no page and looks up no service,
// and each opening of "/core" makes a fresh pair of controllers. The navigator too is looked up
// inside its callback, which lets the routes be made before a Navigator is registered. Only
// "/login" and the caller-information route pass their arguments on.
std::vector<Navigator::Route> getRoutes(AppServices &services)
{
    return {
        {QStringLiteral("/"), [](const std::any &) -> QWidget * { return new SplashPage; }},
        {QStringLiteral("/login"),
         [&services](const std::any &arguments) -> QWidget * { return buildLogin(services, arguments); }},
        {QStringLiteral("/core"), [&services](const std::any &) -> QWidget * { return buildCore(services); }},
        {TessarInfoView::routeName(),
         [&services](const std::any &arguments) -> QWidget * {
             return buildTessarInfoView(services, services.get<Navigator>(), arguments);
         }},
    };
}

// Shows the debug settings and the log path as they are when the page opens; the view gets copies
// and does not follow later changes through them. The controller exists only with qelDebug set, so
// without it the view receives a null controller and must cope with that.
void openDebugView(AppServices &services, Navigator &navigator)
{
    log().d(QStringLiteral("DebugView:route"));
    const AppDebug &debug = services.get<AppDebug>();
    DebugViewData data{debug.qelDebug, debug.toJson(), log().logFilePath()};
    DebugBloc *bloc = nullptr;
    if (debug.qelDebug)
        bloc = new DebugBloc(services.get<AppInfoRepository>(), services.get<SettingsRepository>(),
                             services.get<UserRepository>(), services.get<TimeSource>());
    QPointer<Navigator> guard(&navigator);
    auto *view = new DebugView(std::move(data), bloc,
                               DebugViewActions{[guard] {
                                                    if (guard)
                                                        guard->pop();
                                                },
                                                {}});
    if (bloc)
        bloc->setParent(view); // the page owns its controller
    navigator.push(DebugView::routeName(), view);
}

} // namespace merrow
