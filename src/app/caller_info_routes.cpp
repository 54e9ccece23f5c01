#include "app/caller_info_routes.h"

#include "app/app_services.h"
#include "core/app_logs.h"
#include "platform/url_launcher.h"
#include "repositories/connectivity_repository.h"
#include "repositories/notification_wss_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/telephony_data_store_repository.h"
#include "repositories/tessar_info_repository.h"
#include "ui/navigator.h"
#include "views/tessar_info_crm/tessar_info_crm_view.h"
#include "views/tessar_info_qel/tessar_info_qel_view.h"

#include <QPointer>
#include <QTimeZone>

namespace merrow {

QWidget *buildTessarInfoCRMView(AppServices &services, QWidget *parent, const QString &number)
{
    BlocHandle<TessarInfoCRMBloc> bloc(
        new TessarInfoCRMBloc({services.get<TessarInfoRepository>(), services.get<NotificationWSSRepository>(),
                               services.get<TelephonyDataStoreRepository>()},
                              services.get<TimeSource>()));
    return new TessarInfoCRMView(std::move(bloc), number, services.get<UrlLauncher>(), parent);
}

QWidget *buildTessarInfoQELView(AppServices &services, QWidget *parent, const QString &clientId, const QString &number)
{
    const TimeSource time = services.get<TimeSource>();
    BlocHandle<TessarInfoQELBloc> bloc(
        new TessarInfoQELBloc({services.get<TessarInfoRepository>(), services.get<SettingsRepository>(),
                               services.get<NotificationWSSRepository>(), services.get<ConnectivityRepository>()},
                              number, time));
    return new TessarInfoQELView(std::move(bloc), clientId,
                                 {services.get<UrlLauncher>(), DateEnv{time.clock, QTimeZone::systemTimeZone()}},
                                 parent);
}

void setTessarInfoCRMNumber(QWidget *crm, const QString &number)
{
    if (auto *view = qobject_cast<TessarInfoCRMView *>(crm))
        view->setNumber(number);
}

void setTessarInfoQELClientId(QWidget *qel, const QString &clientId)
{
    if (auto *view = qobject_cast<TessarInfoQELView *>(qel))
        view->setClientId(clientId);
}

QWidget *buildTessarInfoView(AppServices &services, Navigator &navigator, const std::any &arguments)
{
    log().d(QStringLiteral("TessarInfoView:route"));
    TessarInfoArgs args;
    if (const auto *given = std::any_cast<TessarInfoArgs>(&arguments))
        args = *given;
    else
        log().w(QStringLiteral("TessarInfoView:route got arguments of another type"));
    QPointer<Navigator> guard(&navigator);
    TessarInfoView::Parts parts{
        .crmInfo = [&services](QWidget *parent,
                               const QString &number) { return buildTessarInfoCRMView(services, parent, number); },
        .qelInfo =
            [&services](QWidget *parent, const QString &clientId, const QString &number) {
                return buildTessarInfoQELView(services, parent, clientId, number);
            },
    };
    return new TessarInfoView(std::move(args), parts, [guard] {
        if (guard)
            guard->pop();
    });
}

} // namespace merrow
