/*
 * Builds the main page around the controllers handed to it and connects its views to the program's
 * actions in CorePageLinks. The constructor first makes the call context, with pointers to the
 * controllers and openers for call and chat pages, and then the column of views that use it.
 * Choices in the header's menu become events for the main controller, calls to a link, or the
 * About page. Pages over this one go through pushPage, and callbacks that may outlive this page
 * hold guarded pointers.
 */
#include "views/core/core_page.h"

#include "bloc/core/core_navigation_menu.h"
#include "ui/navigator.h"
#include "ui/uri_helper.h"
#include "views/about/about_view.h"
#include "views/call_bars/core_waiting_call_list_call_bar_view.h"
#include "views/core/core_close_app_dialog_view.h"
#include "views/core/core_header_view.h"
#include "views/core/core_navigation_bar_view.h"
#include "views/core/core_notifications_view.h"
#include "views/core/need_to_update_notification_modal_view.h"
#include "views/dialer/dialer_view.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace merrow {

// m_dialer is declared before m_links and so initialised first: links.time is read before links is
// moved from. Swapping the two members would break that.
CorePage::CorePage(BlocHandle<VoIPBloc> voip, BlocHandle<CoreBloc> core, CorePageLinks links, QWidget *parent)
    : QWidget(parent), m_voip(std::move(voip)), m_core(std::move(core)), m_dialer(new DialerBloc(links.time)),
      m_links(std::move(links))
{
    setObjectName(QStringLiteral("CorePage"));
    // Must come before buildColumn(), which hands this context to the call bars.
    m_callViewContext = makeCallViewContext();
    // A child widget does not paint its own background unless told to; with this it fills itself
    // with the palette's Window colour.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    buildColumn();
}

// An opener checks the page and both links before it builds anything: after the page is gone it
// does nothing, an empty function is not called, and no view is built that could not be pushed. It
// reads m_callViewContext when it runs, because that member is assigned only after this method
// returns.
CallViewContext CorePage::makeCallViewContext()
{
    QPointer<CorePage> page(this);
    return CallViewContext{
        .voip = m_voip.get(),
        .core = m_core.get(),
        .navigator = m_links.navigator,
        .dialer = m_dialer.get(),
        .openCallView =
            [page](const QString &number) {
                if (page && page->m_links.buildCallView && page->m_links.pushPage)
                    page->m_links.pushPage(page->m_links.buildCallView(page->m_callViewContext, number),
                                           QStringLiteral("CallView"));
            },
        .openSmsChat =
            [page](const SMSMessengerDialogChatArgs &args) {
                if (page && page->m_links.buildSmsChat && page->m_links.pushPage)
                    page->m_links.pushPage(page->m_links.buildSmsChat(page->m_callViewContext, args),
                                           QStringLiteral("SMSMessengerDialogChatView"));
            },
    };
}

void CorePage::buildColumn()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_closeDialog = new CoreCloseAppDialogView(*m_core, *m_voip, m_links.closeApp, this);
    column->addWidget(m_closeDialog);

    m_header = new CoreHeaderView(*m_core, m_links.debugMode, m_links.switchLanguage, headerActions(), this);
    column->addWidget(m_header);

    m_notifications =
        new CoreNotificationsView(*m_core, *m_voip, m_links.time, m_links.downloadUrl, m_links.launcher, this);
    column->addWidget(m_notifications);

    m_callBars = new CoreWaitingCallListCallBarView(m_callViewContext, m_links.time, true, this);
    m_callBars->setObjectName(QStringLiteral("callBarSlot"));
    column->addWidget(m_callBars);

    m_updateSheet =
        new NeedToUpdateNotificationModal(*m_core, m_links.downloadUrl, m_links.launcher, m_links.time, this);
    column->addWidget(m_updateSheet);

    Timers *timers = m_links.time.timers;
    // The factory captures this page, which is fine as long as the fragment stays its child. Each
    // new DialerView gets the same dialer controller through the context.
    m_fragment = new CoreNavigationFragment(
        *m_core,
        [this, timers](int index, QWidget *pageParent) -> QWidget * {
            if (index == CoreNavigationMenu::dialerIndex)
                return new DialerView(m_callViewContext, *timers, pageParent);
            return nullptr;
        },
        this);
    // The stretch of 1 gives the current page the height the other rows leave, so it shrinks when
    // a banner appears.
    column->addWidget(m_fragment, 1);

    m_bar = new CoreNavigationBar(*m_core, this);
    column->addWidget(m_bar);
}

// Builds the view before it looks at pushPage, unlike the call and chat openers, and so has to
// delete it when there is nowhere to push it.
void CorePage::openAbout()
{
    // onBack belongs to a view that is not a child of this page, so it gets its own copy of
    // popPage and a guarded controller pointer instead of this.
    const auto popPage = m_links.popPage;
    QPointer<CoreBloc> target(m_core.get());
    auto *about = new AboutView({.buildName = m_links.buildName,
                                 .termsOfUseUrl = m_links.termsOfUseUrl,
                                 .launcher = m_links.launcher,
                                 .onBack = [popPage, target] {
                                     // The page closes first; the check runs a second later.
                                     if (popPage)
                                         popPage();
                                     if (target)
                                         target->add(CheckVersionEvent{});
                                 }});
    if (m_links.pushPage)
        m_links.pushPage(about, AboutView::routeName());
    else
        delete about;
}

// The controller handles are released here, before the QWidget base deletes the child views, so a
// view's destructor must not call its controller.
CorePage::~CorePage() = default;

// The settings, sign-out and debug actions are copied as they are, so an empty link stays an empty
// action.
CoreTopMenuButton::Actions CorePage::headerActions()
{
    CoreBloc *coreBloc = m_core.get();
    return CoreTopMenuButton::Actions{
        .setStatus = [coreBloc](AppStatus status) { coreBloc->add(UserSetAppStatusCoreEvent{status}); },
        .openSettings = m_links.openSettings,
        .openSupport = [this] { UriHelper::launch(this, m_links.supportChatUrl, m_links.launcher); },
        .openAbout = [this] { openAbout(); },
        .logout = m_links.logout,
        .openDebug = m_links.openDebug,
    };
}

} // namespace merrow
