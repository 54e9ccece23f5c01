#pragma once

#include "bloc/voip/call_bar_layout.h"
#include "core/clock.h"
#include "ui/widgets/modal_bottom_sheet.h"
#include "views/call_bars/call_bar_parts_view.h"
#include "views/call_bars/core_waiting_calls_sheet_view.h"
#include "views/call_view_context.h"

#include <QPointer>
#include <QWidget>

namespace merrow {

class CoreCallBarView;
class CoreCallRowView;
class CoreCallingCallBarView;

// The calls that are not on screen, as a stack of bars: the active call in conversation, the call
// ringing, "N calls waiting" (which opens a sheet with every call) and the held call. The main page
// shows it under its banners; the call screen under its title bar. It is drawn again on every
// state of the call controller, and is exactly as high as the bars it shows.
class CoreWaitingCallListCallBarView : public QWidget {
    Q_OBJECT
public:
    // While the sheet is open it is drawn again this often, so durations and calls stay current.
    static constexpr Millis kSheetRedraw{1000};

    // `showActive`: also show the active call's own bar (the main page always; the call screen
    // once its content has scrolled away from the call).
    CoreWaitingCallListCallBarView(CallViewContext context, TimeSource time, bool showActive,
                                   QWidget *parent = nullptr);
    ~CoreWaitingCallListCallBarView() override;

    bool showActive() const { return m_showActive; }
    void setShowActive(bool showActive);

    const CallBarLayout &barLayout() const { return m_layout; }
    CoreCallBarView *activeBar() const { return m_activeBar; }
    CoreCallingCallBarView *ringingBar() const { return m_ringingBar; }
    CallBarFrame *waitingBar() const { return m_waitingBar; }
    ElidedLabel *waitingText() const { return m_waitingText; }
    CoreCallRowView *heldRow() const { return m_heldRow; }

    void openSheet();
    void closeSheet();
    bool isSheetOpen() const { return m_sheetOpen; }
    ModalBottomSheet *sheet() const { return m_sheet; }
    CoreWaitingCallsSheetView *sheetContent() const { return m_sheetContent; }

private:
    void render();
    void redrawSheet();
    void sheetClosed();

    CallBarContext m_context;
    bool m_showActive = true;
    CallBarLayout m_layout;
    CoreCallBarView *m_activeBar = nullptr;
    CoreCallingCallBarView *m_ringingBar = nullptr;
    CallBarFrame *m_waitingBar = nullptr;
    ElidedLabel *m_waitingText = nullptr;
    CoreCallRowView *m_heldRow = nullptr;

    QPointer<ModalBottomSheet> m_sheet;
    QPointer<CoreWaitingCallsSheetView> m_sheetContent;
    bool m_sheetOpen = false;
    Timer m_sheetTimer;
};

} // namespace merrow
