#include "app/directory_routes.h"

#include "app/app_services.h"
#include "bloc/core/core_navigation_menu.h"
#include "core/app_logs.h"
#include "platform/url_launcher.h"
#include "repositories/call_history_repository.h"
#include "repositories/clients_on_site_repository.h"
#include "repositories/connectivity_repository.h"
#include "repositories/contact_book_repository.h"
#include "repositories/user_repository.h"
#include "ui/navigator.h"
#include "views/call_history/call_history_view.h"
#include "views/clients_on_site/clients_on_site_view.h"
#include "views/contact_book/contact_book_view.h"
#include "views/contact_book/contact_page_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimeZone>

namespace merrow {

namespace {

BlocHandle<ContactBookBloc> newContactBookBloc(AppServices &services)
{
    return BlocHandle<ContactBookBloc>(new ContactBookBloc(
        {services.get<ContactBookRepository>(), services.get<UserRepository>(), services.get<ConnectivityRepository>()},
        services.get<TimeSource>()));
}

void setClipboard(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

void openContactPage(AppServices &services, const CallViewContext &context, const ContactPageArgs &args)
{
    log().d(QStringLiteral("ContactPageView:route"));
    if (!context.navigator)
        return;
    QPointer<Navigator> navigator = context.navigator;
    auto *page = new ContactPageView(args,
                                     {.context = context,
                                      .launcher = services.get<UrlLauncher>(),
                                      .timers = *services.get<TimeSource>().timers,
                                      .setClipboard = setClipboard,
                                      .onBack =
                                          [navigator] {
                                              if (navigator)
                                                  navigator->pop();
                                          }});
    navigator->push(ContactPageView::routeName(), page);
}

QWidget *buildContactBookPage(AppServices &services, const CallViewContext &context, QWidget *parent)
{
    ContactBookViewActions actions{
        .context = context,
        .openContactPage = [&services, context](const ContactPageArgs &args) {
            openContactPage(services, context, args);
        },
        .closeSheet = {},
        .sheetOwner = {},
    };
    return new ContactBookView(newContactBookBloc(services), std::move(actions), parent);
}

DirectoryRowActions rowActions(const CallViewContext &context)
{
    QPointer<Navigator> navigator = context.navigator;
    return DirectoryRowActions{
        .context = context,
        .setClipboard = setClipboard,
        .openTessarInfo =
            [navigator](const TessarInfoArgs &args) {
                if (navigator)
                    navigator->pushNamed(TessarInfoView::routeName(), args);
            },
    };
}

QWidget *buildCallHistoryPage(AppServices &services, const CallViewContext &context, QWidget *parent)
{
    const TimeSource time = services.get<TimeSource>();
    BlocHandle<CallHistoryBloc> bloc(
        new CallHistoryBloc(services.get<CallHistoryRepository>(), services.get<ConnectivityRepository>(), time));
    return new CallHistoryView(std::move(bloc), rowActions(context), DateEnv{time.clock, QTimeZone::systemTimeZone()},
                               parent);
}

QWidget *buildClientsOnSitePage(AppServices &services, const CallViewContext &context, QWidget *parent)
{
    BlocHandle<ClientsOnSiteBloc> bloc(new ClientsOnSiteBloc(
        services.get<ClientsOnSiteRepository>(), services.get<ConnectivityRepository>(), services.get<TimeSource>()));
    return new ClientsOnSiteView(std::move(bloc), rowActions(context), services.get<UrlLauncher>(), parent);
}

} // namespace

QWidget *buildDirectoryPage(AppServices &services, int index, const CallViewContext &context, QWidget *parent)
{
    switch (index) {
    case CoreNavigationMenu::callHistoryIndex:
        return buildCallHistoryPage(services, context, parent);
    case CoreNavigationMenu::clientsOnSiteIndex:
        return buildClientsOnSitePage(services, context, parent);
    case CoreNavigationMenu::contactBookIndex:
        return buildContactBookPage(services, context, parent);
    default:
        return nullptr;
    }
}

QWidget *buildContactBookSheet(AppServices &services, const CallViewContext &context, std::function<void()> closeSheet,
                               QWidget *sheetOwner)
{
    ContactBookViewActions actions{
        .context = context,
        .openContactPage = {},
        .closeSheet = std::move(closeSheet),
        .sheetOwner = sheetOwner,
    };
    return new ContactBookView(newContactBookBloc(services), std::move(actions));
}

} // namespace merrow
