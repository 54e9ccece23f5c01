#include "app/directory_routes.h"

#include "app/app_services.h"
#include "bloc/core/core_navigation_menu.h"
#include "core/app_logs.h"
#include "platform/url_launcher.h"
#include "repositories/connectivity_repository.h"
#include "repositories/contact_book_repository.h"
#include "repositories/user_repository.h"
#include "ui/navigator.h"
#include "views/contact_book/contact_book_view.h"
#include "views/contact_book/contact_page_view.h"

#include <QClipboard>
#include <QGuiApplication>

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

} // namespace

QWidget *buildDirectoryPage(AppServices &services, int index, const CallViewContext &context, QWidget *parent)
{
    switch (index) {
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
