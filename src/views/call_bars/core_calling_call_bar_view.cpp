/*
 * Draws the first ringing call as a bar and turns presses on it into events for the call
 * controller. The constructor builds the widgets and handlers once; render() then chooses the
 * call, keeps it in m_call and refills colour, name and subtitle. The handlers read m_call when
 * pressed, so they act on the call drawn last. render() only reports whether there is something to
 * show; the caller sets the visibility.
 */
#include "views/call_bars/core_calling_call_bar_view.h"

#include "bloc/voip/call_bar_layout.h"
#include "ui/buttons/phone_buttons.h"
#include "ui/styles.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>

namespace merrow {

CoreCallingCallBarView::CoreCallingCallBarView(CallBarContext context, QWidget *parent)
    : CallBarFrame(parent), m_context(std::move(context))
{
    setObjectName(QStringLiteral("ringingCallBar"));
    setColor(call_bars::kIncomingColor);
    addTextColumn("ringingCallBarName", "ringingCallBarSubtitle");
    row()->addStretch();
    m_answer = addAnswerButton("ringingCallBarAnswer", [this] {
        if (!m_call)
            return;
        const auto call = m_call; // the events below may render the bar again
        m_context.send(ChangeActiveControlVoipEvent(call->id));
        m_context.send(AcceptCallControlVoIPEvent(call->id));
        m_context.openCallViewFromMainPage(call->number);
    });
    m_hangUp = addHangUpButton("ringingCallBarHangUp", [this] {
        if (m_call)
            m_context.send(DeclineCallControlVoIPEvent(m_call->id));
    });
    setOnTap([this] {
        if (!m_call)
            return;
        const auto call = m_call;
        m_context.send(ChangeActiveControlVoipEvent(call->id));
        m_context.openCallViewFromMainPage(call->number);
    });
    followWindowWidth(this, [this](double width) {
        m_width = width;
        // The second size is 60% of the window width, cut to a whole number: a width of 400 gives
        // 240.
        applySizes(width, int(width * 0.6));
    });
}

void CoreCallingCallBarView::openCallViewForDeepLink(const VoIPState &state)
{
    if (!state.isDeepLinkCall || m_context.calls.canPop() || (m_deepLinkState && *m_deepLinkState == state))
        return;
    m_deepLinkState = state;
    QPointer<CoreCallingCallBarView> self(this);
    // Waits for the event loop to come round again, so the call screen is not pushed in the middle
    // of render().
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->m_context.openCallViewFromMainPage(QString());
    });
}

bool CoreCallingCallBarView::render(const VoIPState &state)
{
    openCallViewForDeepLink(state);
    const auto &ringing = state.callingCalls().entries();
    m_call = ringing.empty() ? nullptr : ringing.front();
    if (!m_call || !isRingingBarShown(*m_call)) {
        // Dropping the call makes presses do nothing until a later render() finds one to show.
        m_call.reset();
        return false;
    }
    setColor(call_bars::ringingBarColor(*m_call));
    name()->setFullText(call_bars::displayName(m_call->caller));
    subtitle()->setFullText(
        call_bars::ringingBarSubtitle(*m_call, *m_context.time.clock, styles::getEllipsisCallStatusLength(m_width)));
    m_answer->setVisible(m_call->isIncoming());
    return true;
}

} // namespace merrow
