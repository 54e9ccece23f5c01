/*
 * Turns two flags of the core state, the close request and its confirmation, into a dialog and
 * finally a call to the close callback. build() holds every decision and runs at construction,
 * when either flag changes and when a call state arrives with no calls left. "Yes" only sends
 * events, so the program ends through a later build(), once the confirmation and the empty call
 * list are both there. "No" sends the cancel event and allows a new dialog.
 */
#include "views/core/core_close_app_dialog_view.h"

#include "core/app_logs.h"
#include "core/translations.h"
#include "ui/buttons/custom_button.h"
#include "ui/painting/rounded_frame.h"
#include "ui/styles.h"
#include "ui/widgets/wrapping_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace merrow {

CoreCloseAppDialog::CoreCloseAppDialog(std::function<void()> onYes, std::function<void()> onNo, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_onNo(std::move(onNo))
{
    setObjectName(QStringLiteral("CoreCloseAppDialog"));
    setModal(true);
    // Also sets the fixed width at the end: 400 gives a dialog of 360 pixels, while 300 gives 280,
    // because 260 would be under the minimum.
    const double w = styles::displayWidth(parent);
    const double fontSize = styles::getFontSizeExtraLarge(w);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(16);
    auto *title = new QLabel(tr("Closing the application will finish all ongoing calls, and you will stop receiving "
                                "new calls. Are you sure?"),
                             this);
    title->setObjectName(QStringLiteral("title"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setFont(styles::openSans(fontSize, 400));
    column->addWidget(title);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *yes = new PrimaryButton({.text = tr("Yes"), .onPressed = std::move(onYes), .fontSize = fontSize});
    yes->setObjectName(QStringLiteral("yesButton"));
    // Goes through reject() as Escape does, so both run the same callback.
    auto *no = new CancelButton({.text = tr("No"), .onPressed = [this] { reject(); }, .fontSize = fontSize});
    no->setObjectName(QStringLiteral("noButton"));
    yes->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    no->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(yes, 1);
    row->addWidget(no, 1);
    column->addLayout(row);
    // Inside the window, with a margin on either side.
    setFixedWidth(std::max(280, int(w) - 40));
}

void CoreCloseAppDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 0, 0, 31), 1));
    painter.setBrush(Qt::white);
    // The half-pixel inset keeps the one-pixel border wholly inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void CoreCloseAppDialog::resizeEvent(QResizeEvent *event)
{
    // The mask is cut for one size, so it is made again on each resize.
    QDialog::resizeEvent(event);
    setMask(roundedRegion(rect(), radius));
}

void CoreCloseAppDialog::reject()
{
    if (m_onNo)
        m_onNo();
    QDialog::reject();
}

CoreCloseAppDialogView::CoreCloseAppDialogView(CoreBloc &core, VoIPBloc &voip, std::function<void()> closeApp,
                                               QWidget *parent)
    : QWidget(parent), m_core(core), m_voip(voip), m_closeApp(std::move(closeApp))
{
    setObjectName(QStringLiteral("CoreCloseAppDialogView"));
    setFixedSize(0, 0);
    // The starting values let the listener skip core states that leave both flags alone; a request
    // already pending is picked up by the build() at the end.
    m_lastClose = core.state().closeWindows;
    m_lastConfirmed = core.state().confirmedCloseWindows;
    listenBloc(this, &core, [this](const CoreState &state) {
        if (state.closeWindows == m_lastClose && state.confirmedCloseWindows == m_lastConfirmed)
            return;
        m_lastClose = state.closeWindows;
        m_lastConfirmed = state.confirmedCloseWindows;
        build();
    });
    listenBloc(this, &voip, [this](const VoIPState &state) {
        if (state.calls().isEmpty())
            build();
    });
    build();
}

void CoreCloseAppDialogView::build()
{
    const CoreState &state = m_core.state();
    if (state.confirmedCloseWindows && m_voip.state().calls().isEmpty()) {
        if (m_closing)
            return;
        // Set before the callback, so a state that arrives while the program is closing can't
        // start it twice.
        m_closing = true;
        log().d(QStringLiteral("CoreCloseAppDialogView:close"));
        // Hidden rather than closed: closing a visible QDialog calls reject(), which would send
        // the cancel event.
        if (m_dialog)
            m_dialog->hide();
        if (m_closeApp)
            m_closeApp();
        return;
    }
    if (state.closeWindows && !m_isDialogShown) {
        // After this turn of the loop: the state change that asked is handled first.
        QTimer::singleShot(0, this, [this] {
            // Tested again because several build() calls may each queue a timer before the first
            // one shows the dialog, and the request may be gone by then.
            if (!m_isDialogShown && m_core.state().closeWindows && !m_closing)
                showDialogWindow();
        });
    }
}

void CoreCloseAppDialogView::showDialogWindow()
{
    m_isDialogShown = true;
    QWidget *host = window();
    m_dialog = new CoreCloseAppDialog(
        [this] {
            // The shown flag stays set after "Yes", so no second dialog opens while calls are
            // still ending.
            m_voip.add(EndAllCallsVoIPEvent{});
            m_core.add(ConfirmCloseAppEvent{});
        },
        [this] {
            m_core.add(CancelCloseAppEvent{});
            m_isDialogShown = false;
        },
        host);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The size must be settled before the move, which centres the dialog by its width and height.
    m_dialog->adjustSize();
    m_dialog->move(
        host->mapToGlobal(QPoint((host->width() - m_dialog->width()) / 2, (host->height() - m_dialog->height()) / 2)));
    m_dialog->open();
}

} // namespace merrow
