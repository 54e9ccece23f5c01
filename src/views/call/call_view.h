#pragma once

#include "bloc/call/call_screen_rules.h"
#include "core/clock.h"
#include "views/call_view_context.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;

namespace merrow {

class CallerBox;
class TrLabel;

// The pieces the call screen embeds, made by the composition root for the screen's context.
struct CallViewParts {
    // The waiting-calls bar under the title bar; it sets its own height. `showActive`: also show
    // the active call (the screen's content is scrolled down).
    std::function<QWidget *(QWidget *parent, bool showActive)> callBars;
    std::function<void(QWidget *bars, bool showActive)> setCallBarsShowActive;
    // The keypad sheet's content.
    std::function<QWidget *(QWidget *parent)> dialer;
    // The caller-information parts: made once, then told of a changed number or client id.
    std::function<QWidget *(QWidget *parent, const QString &number)> crmInfo;
    std::function<void(QWidget *crm, const QString &number)> setCrmNumber;
    std::function<QWidget *(QWidget *parent, const QString &clientId, const QString &number)> qelInfo;
    std::function<void(QWidget *qel, const QString &clientId)> setQelClientId;
    // Opens the contact-book sheet over `sheetParentContext` ("New call", "Transfer call").
    std::function<void(const CallViewContext &context, QWidget *sheetParentContext)> openContactBook;
};

// The page of the active call: who is calling on which line, the status and duration, the call
// controls and the action bar, and the caller information below. It only reads the call
// controller's state (the calls carry their callers' data) and sends it call-control events; it is
// rendered again on every new state, and closes itself a while after the last call has ended. The
// action bar is in call_view_action_bar.cpp, the widgets it is made of in call_view_parts.h.
class CallView : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        TimeSource time;
        std::function<void(const QString &text)> setClipboard;
    };

    static QString routeName() { return QStringLiteral("CallView"); }
    // How long the screen stays after the last call has ended.
    static constexpr Millis kCloseDelay{3000};

    // `number`: the number the opener dialled or picked, if any; it counts for the first frame only.
    CallView(CallViewContext context, std::optional<QString> number, CallViewParts parts, Dependencies dependencies,
             QWidget *parent = nullptr);
    ~CallView() override;

    const CallScreenModel &model() const { return m_model; }
    bool scrollFlag() const { return m_scrollFlag; }
    bool isClosePending() const { return m_closeTimer.isActive(); }
    const std::optional<QString> &routeNumber() const { return m_number; }
    QScrollArea *body() const { return m_scroll; }
    QWidget *callBars() const { return m_bars; }
    QWidget *actionBar() const { return m_actionBar; }
    // The action bar's control, or null when it is not shown.
    QAbstractButton *actionButton(CallScreenAction action) const;
    QWidget *crmPart() const { return m_crm; }
    QWidget *qelPart() const { return m_qel; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *buildTitleBar();
    QWidget *buildClientColumn(QWidget *parent);
    QWidget *buildInfoPanel(QWidget *parent);
    void applyWidth(double width);
    void render();
    void renderInfoParts();
    void renderActionBar();
    void press(CallScreenAction action);
    void copyNumber();
    void openContactBook();
    void openDialer();
    void scrolled(int offset);
    void startCloseTimerIfDue(const VoIPState &state);

    CallViewContext m_context;
    std::optional<QString> m_number;
    bool m_numberClearPending = false;
    CallViewParts m_parts;
    Dependencies m_deps;
    Timer m_closeTimer;
    bool m_scrollFlag = false;
    CallScreenModel m_model;
    std::shared_ptr<ExtendedCall> m_shownCall; // the active call of the last rendering

    QWidget *m_titleBar = nullptr;
    QToolButton *m_back = nullptr;
    QWidget *m_bars = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_column = nullptr;
    QLabel *m_name = nullptr;
    QToolButton *m_copy = nullptr;
    QLabel *m_organizations = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_duration = nullptr;
    CallerBox *m_callerBox = nullptr;
    std::map<QString, QLabel *> m_captions;
    TrLabel *m_infoTitle = nullptr;
    QWidget *m_infoPanel = nullptr;
    QWidget *m_crm = nullptr;
    QWidget *m_qel = nullptr;
    QString m_crmNumber;
    QString m_qelClientId;
    QWidget *m_actionBar = nullptr;
    QHBoxLayout *m_actionRow = nullptr;
    std::vector<CallScreenAction> m_shownActions;
    std::map<CallScreenAction, QAbstractButton *> m_actionButtons;
    double m_width = 400;
};

} // namespace merrow
