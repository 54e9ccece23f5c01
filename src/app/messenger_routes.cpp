#include "app/messenger_routes.h"

#include "app/app_services.h"
#include "bloc/core/core_bloc.h"
#include "core/app_urls.h"
#include "core/clock.h"
#include "platform/url_launcher.h"
#include "repositories/connectivity_repository.h"
#include "repositories/messenger_api_repository.h"
#include "repositories/messenger_chat_wss_repository.h"
#include "repositories/notification_wss_repository.h"
#include "repositories/user_repository.h"
#include "ui/navigator.h"
#include "views/messenger/messenger_dialog_chat_view.h"
#include "views/messenger/messenger_view.h"
#include "views/messenger/sms_messenger_dialog_chat_view.h"

#include <QClipboard>
#include <QGuiApplication>

namespace merrow {

namespace {

ChatScreenLinks chatLinks(AppServices &services, const CallViewContext &context)
{
    QPointer<Navigator> navigator = context.navigator;
    return ChatScreenLinks{
        .context = context,
        .popPage =
            [navigator] {
                if (navigator && navigator->canPop())
                    navigator->pop();
            },
        .copyText = [](const QString &text) { QGuiApplication::clipboard()->setText(text); },
        .launcher = &services.get<UrlLauncher>(),
        .supportChatUrl = services.get<AppUrls>().stage().supportChatUrl(),
        .clock = services.get<TimeSource>().clock,
    };
}

QWidget *buildChatView(AppServices &services, const CallViewContext &context, const MessengerDialog &dialog,
                       QPointer<MessengerBloc> page)
{
    BlocHandle<MessengerDialogChatBloc> bloc(new MessengerDialogChatBloc(
        MessengerDialogChatBloc::Dependencies{services.get<UserRepository>(), services.get<MessengerAPIRepository>(),
                                              services.get<MessengerChatWSSRepository>(),
                                              services.get<ConnectivityRepository>()},
        dialog.id, services.get<TimeSource>()));
    return new MessengerDialogChatView(std::move(bloc), dialog, std::move(page), chatLinks(services, context));
}

} // namespace

QWidget *buildSmsChatView(AppServices &services, const CallViewContext &context,
                          const SMSMessengerDialogChatArgs &args)
{
    BlocHandle<SMSMessengerDialogChatBloc> bloc(new SMSMessengerDialogChatBloc(
        SMSMessengerDialogChatBloc::Dependencies{services.get<UserRepository>(),
                                                 services.get<MessengerAPIRepository>(),
                                                 services.get<MessengerChatWSSRepository>(),
                                                 services.get<ConnectivityRepository>()},
        args.number, services.get<TimeSource>()));
    return new SMSMessengerDialogChatView(std::move(bloc), args, chatLinks(services, context));
}

QWidget *buildMessengerView(AppServices &services, const CallViewContext &context, QWidget *parent)
{
    BlocHandle<MessengerBloc> bloc(new MessengerBloc(
        MessengerBloc::Dependencies{services.get<UserRepository>(), services.get<MessengerAPIRepository>(),
                                    services.get<NotificationWSSRepository>(),
                                    services.get<MessengerChatWSSRepository>(), services.get<ConnectivityRepository>(),
                                    context.core.data()},
        services.get<TimeSource>()));
    QPointer<Navigator> navigator = context.navigator;
    MessengerViewLinks links{
        .launcher = services.get<UrlLauncher>(),
        .webAppUrl = services.get<AppUrls>().stage().webAppUrl(),
        .pushPage =
            [navigator](QWidget *page, const QString &name) {
                if (navigator)
                    navigator->push(name, page);
                else
                    delete page;
            },
        .buildChat = [&services, context](const MessengerDialog &dialog, QPointer<MessengerBloc> page) -> QWidget * {
            return buildChatView(services, context, dialog, std::move(page));
        },
        .buildSmsChat = [&services, context](const SMSMessengerDialogChatArgs &args) -> QWidget * {
            return buildSmsChatView(services, context, args);
        },
    };
    return new MessengerView(std::move(bloc), std::move(links), parent);
}

} // namespace merrow
