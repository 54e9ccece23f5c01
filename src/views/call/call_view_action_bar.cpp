// The call screen's action bar: its controls for the active call's status, and what a press sends.

#include "views/call/call_view.h"

#include "bloc/call/call_controls.h"
#include "bloc/voip/voip_bloc.h"
#include "core/translations.h"
#include "ui/buttons/phone_buttons.h"
#include "ui/styles.h"
#include "views/call/call_view_parts.h"

#include <QHBoxLayout>

namespace merrow {

namespace {

// Returns the object name that renderActionBar gives to a control. The switch has no default
// label, so a compiler that checks enum switches can report an action added without a name; the
// return after it covers a value outside the listed ones.
const char *actionName(CallScreenAction action)
{
    switch (action) {
    case CallScreenAction::sendSms:
        return "sendSms";
    case CallScreenAction::transferCall:
        return "transferCall";
    case CallScreenAction::hangupCall:
        return "hangupCall";
    case CallScreenAction::pickUpCall:
        return "pickUpCall";
    case CallScreenAction::mute:
        return "mute";
    case CallScreenAction::unmute:
        return "unmute";
    case CallScreenAction::pause:
        return "pause";
    case CallScreenAction::play:
        return "play";
    }
    return "";
}

QString actionTooltip(CallScreenAction action)
{
    switch (action) {
    case CallScreenAction::sendSms:
        return tr("Send SMS");
    case CallScreenAction::transferCall:
        return tr("Transfer call");
    case CallScreenAction::hangupCall:
        return tr("Hangup call");
    case CallScreenAction::pickUpCall:
        return tr("Pick up call");
    case CallScreenAction::mute:
        return tr("Mute");
    case CallScreenAction::unmute:
        return tr("Unmute");
    case CallScreenAction::pause:
        return tr("Pause");
    case CallScreenAction::play:
        return tr("Play");
    }
    return {};
}

// A white icon on the screen's colour.
PhoneButton *iconAction(const QString &icon, double iconSize, std::function<void()> onPressed, QWidget *parent)
{
    // The button is 16 pixels larger than its icon in both directions, so an icon of 32 gets a box
    // of 48 by 48 to press on.
    return new PhoneButton({.onPressed = std::move(onPressed),
                            .look = {.icon = icon,
                                     .iconColor = kCallViewInk,
                                     .backgroundColor = Qt::transparent,
                                     .iconSize = iconSize,
                                     .width = iconSize + 16,
                                     .height = iconSize + 16}},
                           parent);
}

} // namespace

// Uses find because operator[] would insert a null entry for an absent action. The pointer is good
// only until the next change of the action list, when renderActionBar replaces the buttons.
QAbstractButton *CallView::actionButton(CallScreenAction action) const
{
    const auto found = m_actionButtons.find(action);
    return found == m_actionButtons.end() ? nullptr : found->second;
}

// Compares the model's actions with those last built and rebuilds the whole row when they differ.
// The order counts too: the same controls in another order are a different list.
void CallView::renderActionBar()
{
    // Has to come before the early return. On a first rendering without actions both lists are
    // empty and therefore equal, yet the bar must still be hidden.
    m_actionBar->setVisible(!m_model.actions.empty());
    // Keeping the buttons for an equal list means that a rendering in the middle of a press does
    // not take the pressed button away. They stay usable for another call, because press() looks
    // up the call when it runs.
    if (m_model.actions == m_shownActions)
        return;
    m_shownActions = m_model.actions;
    // A control may be the one being pressed: it goes once its press is over.
    for (auto &[action, button] : m_actionButtons) {
        // deleteLater waits for the event loop, so without hiding it first the old button could
        // still be seen among the new ones.
        button->hide();
        button->deleteLater();
    }
    // Cleared at once, so that actionButton() cannot hand out a button already waiting for
    // deletion.
    m_actionButtons.clear();
    // takeAt passes ownership of the layout item to the caller. Deleting the item frees the
    // stretch or the wrapper around a button, not the button itself, which deleteLater takes care
    // of.
    while (QLayoutItem *item = m_actionRow->takeAt(0))
        delete item;

    const double big = styles::getButtonSizeDialPad(m_width);
    // One stretch before the first control and one after each of them spread the row evenly: three
    // controls share the free width among four equal gaps.
    m_actionRow->addStretch();
    for (CallScreenAction action : m_shownActions) {
        const auto onPressed = [this, action] { press(action); };
        QAbstractButton *button = nullptr;
        switch (action) {
        case CallScreenAction::sendSms:
            button = new SmsNumber({.onPressed = onPressed}, m_actionBar);
            break;
        case CallScreenAction::transferCall:
            button = iconAction(QStringLiteral("phone_forwarded"), 32, onPressed, m_actionBar);
            break;
        case CallScreenAction::hangupCall:
            button = new PutDownPhoneBig({.onPressed = onPressed, .size = big}, m_actionBar);
            break;
        case CallScreenAction::pickUpCall:
            button = new PickUpPhoneBig({.onPressed = onPressed, .size = big}, m_actionBar);
            break;
        // Mute shows the open microphone and unmute the crossed-out one, so here the icon tells
        // the present state while the tooltip names what a press will do.
        case CallScreenAction::mute:
            button = iconAction(QStringLiteral("mic"), 32, onPressed, m_actionBar);
            break;
        case CallScreenAction::unmute:
            button = iconAction(QStringLiteral("mic_off"), 32, onPressed, m_actionBar);
            break;
        case CallScreenAction::pause:
            button = iconAction(QStringLiteral("pause"), 32, onPressed, m_actionBar);
            break;
        case CallScreenAction::play:
            button = iconAction(QStringLiteral("play_arrow"), 32, onPressed, m_actionBar);
            break;
        }
        button->setObjectName(QString::fromLatin1(actionName(action)));
        button->setToolTip(actionTooltip(action));
        m_actionButtons[action] = button;
        m_actionRow->addWidget(button, 0, Qt::AlignVCenter);
        m_actionRow->addStretch();
    }
}

// Acts on the call of the last rendering, the one the user sees, and does nothing when there is
// none. Messages and transfers lead to other parts of the interface; the remaining actions become
// controls for the call controller.
void CallView::press(CallScreenAction action)
{
    if (!m_shownCall)
        return;
    switch (action) {
    case CallScreenAction::sendSms: {
        const CallScreenSms sms = call_screen::smsTarget(*m_shownCall, m_shownCall->caller);
        if (m_context.openSmsChat)
            m_context.openSmsChat(SMSMessengerDialogChatArgs{sms.number, sms.clientId});
        return;
    }
    case CallScreenAction::transferCall:
        // Only opens the contact book; no control is sent to the call from here.
        openContactBook();
        return;
    // Covers hang-up, pick-up, mute, unmute, pause and play. A newly added action also lands here
    // unless it gets its own case, so controlsFor must know it.
    default:
        if (m_context.voip)
            sendCallControls(*m_context.voip, call_screen::controlsFor(action, *m_shownCall));
    }
}

} // namespace merrow
