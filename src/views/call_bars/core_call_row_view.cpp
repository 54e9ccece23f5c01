/*
 * Shows one call as a row with its name, status and the buttons that suit its state. render()
 * stores the call and adapts colour, texts and buttons to it; the button and tap handlers then
 * work on that stored call. Answering and switching share one sequence: close the surrounding
 * sheet, make the call active, then open the call screen if it is not the current page.
 */
#include "views/call_bars/core_call_row_view.h"

#include "bloc/voip/call_bar_layout.h"
#include "ui/buttons/phone_buttons.h"
#include "ui/notifications/snack_bar.h"
#include "ui/styles.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace merrow {

CoreCallRowView::CoreCallRowView(CallBarContext context, Actions actions, QWidget *parent)
    : CallBarFrame(parent), m_context(std::move(context)), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("callRow"));
    setColor(call_bars::kCallColor);
    addTextColumn("callRowName", "callRowSecondLine");
    auto *statusColumn = new QVBoxLayout;
    m_status = addText(statusColumn, "callRowStatus");
    row()->addLayout(statusColumn);
    row()->addStretch();
    m_transfer = new TransferCallButton(this);
    connect(m_transfer, &QAbstractButton::clicked, this, [this] { transferToActive(); });
    row()->addWidget(m_transfer, 0, Qt::AlignVCenter);
    m_answer = addAnswerButton("callRowAnswer", [this] { answerCall(); });
    m_hangUp = addHangUpButton("callRowHangUp", [this] {
        if (m_call)
            m_context.send(EndCallControlVoIPEvent(m_call->id));
    });
    setOnTap([this] { switchToCall(); });
    followWindowWidth(this, [this](double width) { applyWidth(width); });
}

void CoreCallRowView::applyWidth(double width)
{
    // Kept for render(), which chooses the length of the status texts by it.
    m_width = width;
    // The name column is 30 % of the window wide, whatever the names.
    const int column = int(width * 0.3);
    applySizes(width, column);
    // A fixed width, not just a limit, makes the status column start at the same place in each row
    // of the same window: at a width of 400 the name column is 120 pixels.
    name()->setFixedWidth(column);
    secondLine()->setLimit(column);
    secondLine()->setFixedWidth(column);
    // applySizes knows only the name and the second line, so the status font is set here.
    m_status->setFont(styles::roboto(styles::getFontSizeSmall(width)));
}

void CoreCallRowView::render(const VoIPState &state, std::shared_ptr<ExtendedCall> call)
{
    m_call = std::move(call);
    // A null call leaves the displayed texts as they were, while the handlers find no call and do
    // nothing.
    if (!m_call)
        return;
    const Clock &clock = *m_context.time.clock;
    const int statusLength = styles::getEllipsisCallStatusLength(m_width);
    const bool held = m_call->isHold();
    setColor(call_bars::rowColor(*m_call));
    name()->setFullText(call_bars::displayName(m_call->caller));
    // The second line and the transfer button belong to held calls only; the text is also emptied
    // for others, so no old duration stays in the label.
    secondLine()->setVisible(held);
    secondLine()->setFullText(held ? call_bars::rowSecondLine(*m_call, clock, statusLength) : QString());
    m_status->setFullText(call_bars::rowStatus(*m_call, clock, statusLength));
    m_transfer->setVisible(held);
    // A held call keeps its transfer button visible but greyed out while the state allows no
    // transfer.
    m_transfer->setEnabled(held && canTransferToHeld(state));
    m_answer->setVisible(m_call->isIncoming());
}

void CoreCallRowView::transferToActive()
{
    if (!m_call || !m_context.calls.voip)
        return;
    // The id is copied, and the notice below takes its text from the state before the event is
    // sent, because handling the event may change both the state and this row's call.
    const QString heldId = m_call->id;
    if (QWidget *context = m_actions.noticeContext ? m_actions.noticeContext : this)
        new SnackBarInfo(context, call_bars::transferNotice(m_context.calls.voip->state()));
    m_context.send(AttendedTransferTheNumberVoipEvent{heldId});
}

void CoreCallRowView::answerCall()
{
    if (!m_call)
        return;
    const auto call = m_call; // closing the list deletes this row
    const CallBarContext context = m_context;
    // Accepting comes before making the call active. It is sent while the row still exists; what
    // follows the closing of the sheet uses the local copies.
    m_context.send(AcceptCallControlVoIPEvent(call->id));
    if (m_actions.closeSheet)
        m_actions.closeSheet();
    context.send(ChangeActiveControlVoipEvent(call->id));
    if (!context.isCallViewCurrent())
        context.openCallViewFromMainPage(call->number);
}

void CoreCallRowView::switchToCall()
{
    if (!m_call)
        return;
    // Copied for the same reason as in answerCall: closing the sheet can end this row's life
    // before the remaining steps run.
    const auto call = m_call;
    const CallBarContext context = m_context;
    if (m_actions.closeSheet)
        m_actions.closeSheet();
    // Only changes which call is active; a ringing call is not accepted by a tap on its row.
    context.send(ChangeActiveControlVoipEvent(call->id));
    if (!context.isCallViewCurrent())
        context.openCallViewFromMainPage(QString());
}

} // namespace merrow
