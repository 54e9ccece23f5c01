/*
 * Stacks the bars for the active, ringing, waiting and held calls and runs the sheet that lists
 * the calls. Each controller state leads to render(), which takes a CallBarLayout from
 * computeBarLayout(), shows or hides the bars by it and fixes the widget's height to match. The
 * sheet is also refreshed on its own timer: openSheet() starts it, redrawSheet() runs on each tick
 * and sheetClosed() clears the sheet's state. m_sheet can turn null by itself when the sheet is
 * destroyed, so m_sheetOpen separately records that cleaning up is still due.
 */
#include "views/call_bars/core_waiting_call_list_call_bar_view.h"

#include "bloc/voip/voip_bloc.h"
#include "core/translations.h"
#include "ui/styles.h"
#include "ui/widgets/modal_bottom_sheet.h"
#include "views/call_bars/core_call_bar_view.h"
#include "views/call_bars/core_call_row_view.h"
#include "views/call_bars/core_calling_call_bar_view.h"
#include "views/call_bars/core_waiting_calls_sheet_view.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace merrow {

CoreWaitingCallListCallBarView::CoreWaitingCallListCallBarView(CallViewContext context, TimeSource time,
                                                               bool showActive, QWidget *parent)
    : QWidget(parent), m_context{std::move(context), time}, m_showActive(showActive)
{
    setObjectName(QStringLiteral("CoreWaitingCallListCallBarView"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_activeBar = new CoreCallBarView(m_context, this);
    column->addWidget(m_activeBar);
    m_ringingBar = new CoreCallingCallBarView(m_context, this);
    column->addWidget(m_ringingBar);

    m_waitingBar = new CallBarFrame(this);
    m_waitingBar->setObjectName(QStringLiteral("waitingCallsBar"));
    m_waitingBar->setColor(call_bars::kWaitingColor);
    m_waitingText = m_waitingBar->addText(m_waitingBar->row(), "waitingCallsBarText");
    m_waitingBar->row()->addStretch();
    m_waitingBar->setOnTap([this] { openSheet(); });
    column->addWidget(m_waitingBar);

    m_heldRow = new CoreCallRowView(m_context, {.closeSheet = [this] { closeSheet(); }, .noticeContext = this}, this);
    m_heldRow->setObjectName(QStringLiteral("heldCallRow"));
    column->addWidget(m_heldRow);

    followWindowWidth(
        this, [this](double width) { m_waitingText->setFont(styles::roboto(styles::getFontSizeLarge(width), 500)); });
    // Without a controller no state will arrive, so one direct render() hides the bars and sets
    // the height to zero.
    if (m_context.calls.voip)
        bindView(this, m_context.calls.voip.data(), [this](const VoIPState &) { render(); });
    else
        render();
}

CoreWaitingCallListCallBarView::~CoreWaitingCallListCallBarView()
{
    // The sheet goes with the bars, without calling back into them.
    if (m_sheet) {
        disconnect(m_sheet.data(), nullptr, this, nullptr);
        m_sheet->dismiss();
    }
}

void CoreWaitingCallListCallBarView::setShowActive(bool showActive)
{
    if (showActive == m_showActive)
        return;
    m_showActive = showActive;
    render();
}

void CoreWaitingCallListCallBarView::render()
{
    if (!m_context.calls.voip) {
        m_layout = CallBarLayout{};
        for (QWidget *bar : {static_cast<QWidget *>(m_activeBar), static_cast<QWidget *>(m_ringingBar),
                             static_cast<QWidget *>(m_waitingBar), static_cast<QWidget *>(m_heldRow)})
            bar->setVisible(false);
        setFixedHeight(0);
        closeSheet();
        return;
    }
    const VoIPState &state = m_context.calls.voip->state();
    if (state.calls().isEmpty())
        closeSheet();

    m_layout = computeBarLayout(state, m_showActive);
    // The layout is asked first: a bar it leaves out is not rendered, and one it wants stays
    // hidden when render() returns false.
    m_activeBar->setVisible(m_layout.activeBar && m_activeBar->render(state));
    m_ringingBar->setVisible(m_layout.ringingBar && m_ringingBar->render(state));
    m_waitingBar->setVisible(m_layout.waitingBar);
    if (m_layout.waitingBar)
        m_waitingText->setFullText(QString::number(m_layout.waitingCount) + QLatin1Char(' ') + tr("calls waiting"));
    m_heldRow->setVisible(m_layout.heldRow != nullptr);
    if (m_layout.heldRow)
        m_heldRow->render(state, m_layout.heldRow);
    // As high as the bars: the page below moves only when a bar comes or goes.
    setFixedHeight(m_layout.height);
}

void CoreWaitingCallListCallBarView::openSheet()
{
    if (m_sheetOpen || !m_context.calls.voip)
        return;
    auto *content =
        new CoreWaitingCallsSheetView(m_context, {.closeSheet = [this] { closeSheet(); }, .noticeContext = this});
    // Filled before the sheet opens, because the content's height hint is its row count times the
    // bar height and would be zero without rows.
    content->render(m_context.calls.voip->state());
    m_sheet = ModalBottomSheet::open(this, content);
    // m_sheetOpen is still false here, so a later tap can try again.
    if (!m_sheet)
        return;
    m_sheetContent = content;
    m_sheetOpen = true;
    connect(m_sheet.data(), &ModalBottomSheet::closed, this, &CoreWaitingCallListCallBarView::sheetClosed);
    m_sheetTimer = m_context.time.timers->periodic(kSheetRedraw, this, [this] { redrawSheet(); });
}

void CoreWaitingCallListCallBarView::closeSheet()
{
    // The clean-up then follows from the sheet's closed signal, which openSheet() connected to
    // sheetClosed().
    if (m_sheet)
        m_sheet->dismiss();
    else if (m_sheetOpen)
        sheetClosed(); // the sheet went with the window
}

void CoreWaitingCallListCallBarView::sheetClosed()
{
    // Also reached straight from closeSheet() when the sheet is already destroyed; afterwards
    // openSheet() may run again.
    m_sheetTimer.cancel();
    m_sheetOpen = false;
    m_sheet = nullptr;
    m_sheetContent = nullptr;
}

void CoreWaitingCallListCallBarView::redrawSheet()
{
    // A timer tick can come after the sheet, the controller or the last call has gone; closing
    // then also stops the timer.
    if (!m_sheet || !m_sheetContent || !m_context.calls.voip || m_context.calls.voip->state().calls().isEmpty()) {
        closeSheet();
        return;
    }
    m_sheetContent->render(m_context.calls.voip->state());
    // The number of rows may have changed, so the sheet is fitted after the content is rendered.
    m_sheet->fitContent();
}

} // namespace merrow
