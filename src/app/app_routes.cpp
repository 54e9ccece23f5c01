#include "app/app_routes.h"

#include "app/app_deep_linking.h"
#include "app/app_services.h"
#include "bloc/core/core_page.h"
#include "bloc/debug/debug_view.h"
#include "bloc/login/login_view.h"
#include "bloc/splash/splash_page.h"
#include "core/app_debug.h"
#include "core/app_logs.h"
#include "core/app_urls.h"
#include "platform/system_power_events.h"
#include "platform/url_launcher.h"
#include "platform/window_control.h"
#include "repositories/app_info_repository.h"
#include "repositories/authentication_repository.h"
#include "repositories/notification_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/sipua_repository.h"
#include "repositories/telephony_data_store_repository.h"
#include "repositories/user_repository.h"
#include "services/audioplayer/general_player.h"

#include <QPointer>

namespace merrow {

namespace {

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
    BlocHandle<LoginBloc> bloc(new LoginBloc(services.get<AuthenticationRepository>(),
                                             services.get<SystemPowerEvents>(), services.get<TimeSource>()));
    return new LoginView(std::move(bloc), std::move(links), std::move(login));
}

} // namespace

BlocHandle<VoIPBloc> buildVoIPBloc(AppServices &services)
{
    const Settings settings = services.get<SettingsRepository>().getSettings();
    AppDeepLinking &deepLinks = services.get<AppDeepLinking>();
    VoIPBloc::Dependencies dependencies{
        services.get<SIPUARepository>(),
        services.get<UserRepository>(),
        services.get<NotificationRepository>(),
        services.get<SettingsRepository>(),
        services.get<AuthenticationRepository>(),
        services.get<TelephonyDataStoreRepository>(),
        &services.get<WindowControl>(),
        std::make_unique<GeneralPlayer>(settings.notificationsAndSoundsSettings.ringtoneVolumeLevel,
                                        services.get<GeneralPlayer::Folders>()),
        services.get<AppUrls>().stage().values().sipDomain,
        [&deepLinks] { return deepLinks.getInitialNumber(); },
    };
    BlocHandle<VoIPBloc> bloc(new VoIPBloc(std::move(dependencies), services.get<TimeSource>()));
    QPointer<VoIPBloc> target(bloc.get());
    auto handler = std::make_shared<PhoneHandlerToken>(deepLinks.addPhoneHandler([target](const QString &number) {
        if (target)
            target->handleDeepLinkNumber(number);
    }));
    QObject::connect(bloc.get(), &BlocBase::closed, bloc.get(), [handler] { handler->reset(); });
    return bloc;
}

std::vector<Navigator::Route> getRoutes(AppServices &services)
{
    return {
        {QStringLiteral("/"), [](const std::any &) -> QWidget * { return new SplashPage; }},
        {QStringLiteral("/login"),
         [&services](const std::any &arguments) -> QWidget * { return buildLogin(services, arguments); }},
        {QStringLiteral("/core"),
         [&services](const std::any &) -> QWidget * { return new CorePage(buildVoIPBloc(services)); }},
    };
}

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
