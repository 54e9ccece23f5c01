#pragma once

#include "views/call_bars/core_call_row_view.h"

#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace merrow {

// The content of the sheet that lists every call, one row each, in the order they came.
class CoreWaitingCallsSheetView : public QWidget {
    Q_OBJECT
public:
    CoreWaitingCallsSheetView(CallBarContext context, CoreCallRowView::Actions actions, QWidget *parent = nullptr);

    // Shows the calls of `state` as they are now; rows are kept and re-used, so a press in progress
    // survives a redraw.
    void render(const VoIPState &state);
    const std::vector<CoreCallRowView *> &rows() const { return m_rows; }
    int redraws() const { return m_redraws; }

    QSize sizeHint() const override;

private:
    CallBarContext m_context;
    CoreCallRowView::Actions m_actions;
    QVBoxLayout *m_column = nullptr;
    std::vector<CoreCallRowView *> m_rows;
    int m_redraws = 0;
};

} // namespace merrow
