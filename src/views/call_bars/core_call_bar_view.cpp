/*
 * Shows the active call while it is outgoing or in progress. render() keeps the call and fills the
 * texts, and its result tells the owner whether there is a bar to show, as the widget does not
 * hide itself. The hang-up button acts on the call kept by the last render().
 */
#include "views/call_bars/core_call_bar_view.h"

#include "bloc/voip/call_bar_layout.h"
#include "ui/buttons/phone_buttons.h"
#include "ui/styles.h"

#include <QHBoxLayout>

namespace merrow {

CoreCallBarView::CoreCallBarView(CallBarContext context, QWidget *parent)
    : CallBarFrame(parent), m_context(std::move(context))
{
    setObjectName(QStringLiteral("activeCallBar"));
    setColor(call_bars::kCallColor);
    addTextColumn("activeCallBarName", "activeCallBarSubtitle");
    row()->addStretch();
    m_hangUp = addHangUpButton("activeCallBarHangUp", [this] {
        if (m_call)
            m_context.send(EndCallControlVoIPEvent(m_call->id));
    });
    setOnTap([this] { m_context.openCallViewFromMainPage(QString()); });
    // The name may take 60 % of the window: 240 pixels at a width of 400.
    followWindowWidth(this, [this](double width) { applySizes(width, int(width * 0.6)); });
}

bool CoreCallBarView::render(const VoIPState &state)
{
    m_call = state.activeCall;
    const bool shown = m_call
        && (m_call->extendedStatus == ExtendedCallStatuses::outgoing
            || m_call->extendedStatus == ExtendedCallStatuses::progress);
    if (!shown) {
        // Dropping the call also leaves the hang-up button without effect.
        m_call.reset();
        return false;
    }
    name()->setFullText(call_bars::displayName(m_call->caller));
    // The text is computed from the clock only here, so a running duration advances only when
    // render() is called again.
    subtitle()->setFullText(call_bars::activeBarSubtitle(*m_call, *m_context.time.clock));
    return true;
}

} // namespace merrow
