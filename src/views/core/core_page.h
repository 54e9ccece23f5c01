#pragma once

#include "bloc/bloc.h"
#include "bloc/core/core_bloc.h"
#include "bloc/dialer/dialer_bloc.h"
#include "bloc/voip/voip_bloc.h"
#include "core/clock.h"
#include "views/call_view_context.h"
#include "views/core/core_header_view.h"

#include <QWidget>

#include <functional>

namespace merrow {

class CoreCloseAppDialogView;
class CoreWaitingCallListCallBarView;
class CoreHeaderView;
class CoreNavigationBar;
class CoreNavigationFragment;
class CoreNotificationsView;
class NeedToUpdateNotificationModal;
class Navigator;
class UrlLauncher;

// What the main page reaches outside its controllers: links, the build name, and the program's
// own actions (pages over the main page, the language, signing out, quitting).
struct CorePageLinks {
    UrlLauncher &launcher;
    QString downloadUrl;
    QString termsOfUseUrl;
    QString supportChatUrl;
    QString buildName; // the full build name the About page shows
    bool debugMode = false;
    TimeSource time;
    std::function<void(const QString &lang)> switchLanguage;
    std::function<void(QWidget *page, const QString &name)> pushPage; // over the main page
    std::function<void()> popPage;
    Navigator *navigator = nullptr; // the root navigator that pushPage and popPage use
    // Build the pages over the main page that calls open, for the context of the page that opens them.
    std::function<QWidget *(const CallViewContext &context, const QString &number)> buildCallView;
    std::function<QWidget *(const CallViewContext &context, const SMSMessengerDialogChatArgs &args)> buildSmsChat;
    std::function<void()> openSettings;
    std::function<void()> openDebug;
    std::function<void()> logout;
    // Ends the program once the close was confirmed and no call is left.
    std::function<void()> closeApp;
};

// The signed-in main page of the route "/core": from top to bottom the close dialog (invisible),
// the header, the banners, the call-bar slot, the update sheet (invisible), the current page, and
// the navigation bar. It owns the session's call controller and main controller; the main
// controller goes first, as it feeds the call controller. It also keeps the dialer's controller
// for its whole life, so the typed number survives page switches.
class CorePage : public QWidget {
    Q_OBJECT
public:
    CorePage(BlocHandle<VoIPBloc> voip, BlocHandle<CoreBloc> core, CorePageLinks links, QWidget *parent = nullptr);
    ~CorePage() override;

    VoIPBloc &voip() { return *m_voip; }
    CoreBloc &core() { return *m_core; }
    DialerBloc &dialer() { return *m_dialer; }
    const CorePageLinks &links() const { return m_links; }
    // What the views that start and show calls reach through this page.
    const CallViewContext &callViewContext() const { return m_callViewContext; }

    CoreHeaderView *header() const { return m_header; }
    CoreNotificationsView *notifications() const { return m_notifications; }
    CoreNavigationFragment *fragment() const { return m_fragment; }
    CoreNavigationBar *navigationBar() const { return m_bar; }
    CoreCloseAppDialogView *closeDialog() const { return m_closeDialog; }
    NeedToUpdateNotificationModal *updateSheet() const { return m_updateSheet; }
    // The call bars under the banners.
    CoreWaitingCallListCallBarView *callBars() const { return m_callBars; }

private:
    // What the header's menu does: the status, the settings, support, About, sign-out, debug.
    CoreTopMenuButton::Actions headerActions();
    // What the views that start and show calls reach through this page; its openers stop with it.
    CallViewContext makeCallViewContext();
    // From top to bottom: the close dialog, the header, the banners, the call bars, the update
    // sheet, the current page and the navigation bar.
    void buildColumn();
    // Pushes the About page; going back from it checks the version.
    void openAbout();

    BlocHandle<VoIPBloc> m_voip;
    BlocHandle<CoreBloc> m_core; // declared after the call controller: closed before it
    BlocHandle<DialerBloc> m_dialer;
    CorePageLinks m_links;
    CallViewContext m_callViewContext;
    CoreCloseAppDialogView *m_closeDialog = nullptr;
    CoreHeaderView *m_header = nullptr;
    CoreNotificationsView *m_notifications = nullptr;
    NeedToUpdateNotificationModal *m_updateSheet = nullptr;
    CoreWaitingCallListCallBarView *m_callBars = nullptr;
    CoreNavigationFragment *m_fragment = nullptr;
    CoreNavigationBar *m_bar = nullptr;
};

} // namespace merrow
