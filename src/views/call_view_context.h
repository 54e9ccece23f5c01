#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace merrow {

class CoreBloc;
class DialerBloc;
class Navigator;
class VoIPBloc;

// The SMS chat with one number, as the dialer, the call screen and the lists open it.
struct SMSMessengerDialogChatArgs {
    QString number;
    QString googleClientId; // the web client id of the number, when known
};

// What the views that start, show or hand over calls reach through the page they sit on: the
// session's call and main controllers, the root navigator, and the openers of the pages over the
// main page. The main page makes one for its whole life and hands copies to its views; the
// pointers go null when the session ends, and then every action does nothing.
struct CallViewContext {
    QPointer<VoIPBloc> voip;
    QPointer<CoreBloc> core;
    QPointer<Navigator> navigator;
    // The number typed on the main page's keypad, which the call screen's keypad shares.
    QPointer<DialerBloc> dialer;
    // Pushes the call screen over the main page, with the number that was dialled or picked (empty
    // when none: the screen shows the active call).
    std::function<void(const QString &number)> openCallView;
    // Pushes the SMS chat with a number.
    std::function<void(const SMSMessengerDialogChatArgs &)> openSmsChat;

    // Whether the navigator can go back: false while the main page is the only page (a view on the
    // main page), true on a page pushed over it (the call screen and its sheets).
    bool canPop() const;
    // Back to the main page: pops every page above the first.
    void popToFirst() const;
    // Places a call to `number` (with the web client id, when known) unless the call controller
    // would refuse it: at the limit of calls, or while the SIP server is out of reach. A refusal
    // shows its alert over `snackContext` and returns false; so does a session that has ended.
    bool placeCall(QWidget *snackContext, const QString &number, const QString &clientId = QString()) const;
};

} // namespace merrow
