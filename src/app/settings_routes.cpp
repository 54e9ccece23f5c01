#include "app/settings_routes.h"

#include "app/app_services.h"
#include "bloc/core/core_bloc.h"
#include "bloc/settings/application_settings_bloc.h"
#include "bloc/settings/call_history_settings_bloc.h"
#include "bloc/settings/notifications_and_sounds_settings_bloc.h"
#include "bloc/settings/tessarin_settings_bloc.h"
#include "bloc/settings/voip_settings_bloc.h"
#include "core/app_logs.h"
#include "core/app_urls.h"
#include "core/app_version.h"
#include "repositories/general_player.h"
#include "repositories/ringtone_files.h"
#include "repositories/settings_repository.h"
#include "repositories/window_repository.h"
#include "views/settings/settings_view.h"

namespace merrow {

namespace {

// The servers the user agent asks when no own one is set: the first public one and the service's.
QStringList defaultStunServers(const StageValues &values)
{
    QStringList servers;
    for (const QString &server : {values.publicStunServers.value(0), values.serviceStunServer})
        if (!server.isEmpty())
            servers << server;
    return servers;
}

} // namespace

SettingsView::Controllers settingsControllers(SettingsRepository &settings, WindowRepository *window,
                                              GeneralPlayer::Folders folders, TimeSource time)
{
    return {
        .application = [&settings, window, time] { return new ApplicationSettingsBloc(settings, window, time); },
        .notificationsAndSounds =
            [&settings, folders, time](CoreBloc &core) {
                return new NotificationsAndSoundsSettingsBloc(
                    settings, core, RingtoneFiles(folders.ringtones),
                    [folders](double volume) { return std::make_unique<GeneralPlayer>(volume, folders); }, time);
            },
        .tessarin = [&settings, time] { return new TessarinSettingsBloc(settings, time); },
        .callHistory = [&settings, time] { return new CallHistorySettingsBloc(settings, time); },
        .voip = [&settings, time] { return new VoIPSettingsBloc(settings, time); },
    };
}

void openSettingsView(AppServices &services, const PagesOverMainPage &pages, QPointer<CoreBloc> core,
                      QPointer<VoIPBloc> voip)
{
    log().d(QStringLiteral("SettingsView:route"));
    SettingsRepository &settings = services.get<SettingsRepository>();
    const AppStage &stage = services.get<AppUrls>().stage();
    const StageValues &values = stage.values();
    SettingsView::Params params{
        .buildName = services.get<AppVersion>().fullName(),
        .core = core,
        .voip = voip,
        .controllers = settingsControllers(settings, &services.get<WindowRepository>(),
                                           services.get<GeneralPlayer::Folders>(), services.get<TimeSource>()),
        .exampleStunServer = values.publicStunServers.value(0, StageValues{}.publicStunServers.value(0)),
        .defaultStunServers = defaultStunServers(values),
        .pickRingtone = {},
        .pushPage = pages.push,
        .popPage = pages.pop,
    };
    if (pages.push)
        pages.push(new SettingsView(std::move(params)), SettingsView::routeName());
}

} // namespace merrow
