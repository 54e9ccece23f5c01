/*
 * Lists calls as a column of reusable rows, with one row per call after each render(). render()
 * adds or removes rows at the end until the counts match, then redraws row i from call i.
 */
#include "views/call_bars/core_waiting_calls_sheet_view.h"

#include "bloc/voip/call_bar_layout.h"

#include <QVBoxLayout>

namespace merrow {

CoreWaitingCallsSheetView::CoreWaitingCallsSheetView(CallBarContext context, CoreCallRowView::Actions actions,
                                                     QWidget *parent)
    : QWidget(parent), m_context(std::move(context)), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("waitingCallsSheet"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_column->addStretch();
}

QSize CoreWaitingCallsSheetView::sizeHint() const
{
    return QSize(QWidget::sizeHint().width(), static_cast<int>(m_rows.size()) * CallBarLayout::kBarHeight);
}

void CoreWaitingCallsSheetView::render(const VoIPState &state)
{
    ++m_redraws;
    const auto &calls = state.calls().entries();
    while (m_rows.size() < calls.size()) {
        auto *row = new CoreCallRowView(m_context, m_actions, this);
        m_column->insertWidget(static_cast<int>(m_rows.size()), row);
        m_rows.push_back(row);
    }
    while (m_rows.size() > calls.size()) {
        CoreCallRowView *row = m_rows.back();
        m_rows.pop_back();
        // It may be the row being pressed: it goes once the press is over.
        m_column->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    // Rows belong to positions, not to calls: when the entries go from A, B, C to B, C, the first
    // row now shows B, the second C, and the third has been removed.
    for (std::size_t i = 0; i < calls.size(); ++i)
        m_rows[i]->render(state, calls[i]);
    // sizeHint() depends on the row count, so the parent layout must be told to ask again.
    updateGeometry();
}

} // namespace merrow
