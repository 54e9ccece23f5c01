/*
 * Raises a sheet over the whole window when a version check reports a critical update.
 * NeedToUpdateNotificationModal listens to the main controller, notices a new check by its changed
 * time, and queues the making of an UpdateSheet. The sheet starts below the window's bottom edge
 * and slides up; a button, Escape or a drag down sends it back, after which it deletes itself.
 * Sliding and dragging both work by changing m_offset, the sheet's distance from the top, and
 * calling place().
 */
#include "views/core/need_to_update_notification_modal_view.h"

#include "core/translations.h"
#include "ui/buttons/custom_button.h"
#include "ui/painting/svg_picture.h"
#include "ui/styles.h"
#include "ui/uri_helper.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace merrow {

namespace {

constexpr Millis kSlideFrame{16};

} // namespace

// The offset starts at the window's height, so the sheet is out of sight until slideTo(0) brings
// it up. The launcher is kept by reference and must outlive the sheet.
UpdateSheet::UpdateSheet(QWidget *window, QWidget *messages, QString downloadUrl, UrlLauncher &launcher,
                         TimeSource time)
    : QWidget(window), m_time(time), m_offset(window->height())
{
    setObjectName(QStringLiteral("UpdateSheet"));
    setFocusPolicy(Qt::StrongFocus);
    // The sheet is in no layout of the window, so it has to follow the window's size by itself.
    window->installEventFilter(this);
    const double w = styles::displayWidth(window);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addStretch();
    auto *rocket = SvgPicture::ofWidth(QStringLiteral(":/assets/images/rocket.svg"), 120, this);
    rocket->setObjectName(QStringLiteral("rocket"));
    column->addWidget(rocket, 0, Qt::AlignHCenter);
    auto *title = new QLabel(tr("New version available"), this);
    title->setObjectName(QStringLiteral("title"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(styles::openSans(styles::getFontSizeExtraLarge(w), 600));
    column->addWidget(title);
    auto *text = new QLabel(tr("Update your application"), this);
    text->setObjectName(QStringLiteral("text"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setFont(styles::roboto(styles::getFontSizeMedium(w)));
    column->addWidget(text);
    // Made without a parent; addWidget() below gives it to the sheet. The messages widget is
    // guarded, as it may be gone by the time of the tap.
    auto *update =
        new PrimaryButton({.text = tr("Update"), .onPressed = [this, messages = QPointer<QWidget>(messages), downloadUrl, &launcher] {
                               dismiss();
                               // The sheet deletes itself once it has slid out: the page shows the failure.
                               UriHelper::launch(messages ? messages.data() : nullptr, downloadUrl, launcher);
                           }});
    update->setObjectName(QStringLiteral("updateButton"));
    column->addWidget(update, 0, Qt::AlignHCenter);
    auto *later = new QPushButton(tr("Later"), this);
    later->setObjectName(QStringLiteral("laterButton"));
    later->setFlat(true);
    later->setCursor(Qt::PointingHandCursor);
    later->setFont(styles::roboto(styles::getFontSizeLarge(w), 500));
    later->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; background: transparent; padding: 8px; }")
            .arg(palette::green.name()));
    connect(later, &QPushButton::clicked, this, &UpdateSheet::dismiss);
    column->addWidget(later, 0, Qt::AlignHCenter);
    column->addStretch();
    // Placed before show(), so the sheet does not flash at the top; raised over its siblings, and
    // focused so that Escape reaches it.
    place();
    show();
    raise();
    setFocus();
    slideTo(0);
}

// closed() is emitted when the slide out begins, not when it ends. The m_closing guard keeps a
// second tap from emitting it again or restarting the slide.
void UpdateSheet::dismiss()
{
    if (m_closing)
        return;
    m_closing = true;
    Q_EMIT closed();
    slideTo(parentWidget() ? parentWidget()->height() : height());
}

// Slides from wherever the sheet is now, so a dismissal during the opening or after a drag starts
// without a jump.
void UpdateSheet::slideTo(int offset)
{
    m_from = m_offset;
    m_target = offset;
    m_started = m_time.clock->steadyNow();
    const auto step = [this] {
        const double done =
            std::min(1.0, double((m_time.clock->steadyNow() - m_started).count()) / double(kSlide.count()));
        // Eased: fast at first, slow at the end.
        const double eased = 1.0 - (1.0 - done) * (1.0 - done);
        // In a window 800 high, opening goes from 800 to 0: at half time done is 0.5, eased is
        // 0.75, and the offset is 800 - 600 = 200. At the end eased is exactly 1, so the target is
        // hit without rounding.
        m_offset = m_from + int((m_target - m_from) * eased);
        place();
        if (done < 1.0)
            return;
        // Whichever timer gets here first cancels the other, so the ending is handled once.
        m_slide.cancel();
        m_slideEnd.cancel();
        if (m_closing)
            deleteLater();
    };
    m_slide = m_time.timers->periodic(kSlideFrame, this, step);
    // Ends the slide on time even when kSlide is no multiple of the frame.
    m_slideEnd = m_time.timers->singleShot(kSlide, this, step);
}

// The sheet keeps the window's full size and only its top edge moves; the part below the window is
// clipped.
void UpdateSheet::place()
{
    if (QWidget *host = parentWidget())
        setGeometry(0, m_offset, host->width(), host->height());
}

bool UpdateSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

// A plain widget paints no background of its own, and the page would show through.
void UpdateSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}

void UpdateSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Stores the pointer height at which the offset would be 0. Global coordinates are needed because
// the sheet moves under the pointer, which would shift local ones.
void UpdateSheet::mousePressEvent(QMouseEvent *event)
{
    m_dragStart = int(event->globalPosition().y()) - m_offset;
}

// Ignored during a slide, since both would write m_offset. Pressed at y 300 on an open sheet, a
// move to 450 gives offset 150; a move to 250 is held at 0, so the sheet cannot be pulled above
// the top.
void UpdateSheet::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragStart || m_closing || m_slide.isActive())
        return;
    m_offset = std::max(0, int(event->globalPosition().y()) - *m_dragStart);
    place();
}

// At a height of 800 the limit is 200: an offset of 201 closes the sheet, one of exactly 200
// slides back. A plain click leaves the offset at 0 and starts nothing.
void UpdateSheet::mouseReleaseEvent(QMouseEvent *)
{
    if (!m_dragStart || m_closing)
        return;
    m_dragStart.reset();
    // Dragged down by more than a quarter: closes; else it goes back up.
    if (m_offset > height() / 4)
        dismiss();
    else if (m_offset > 0)
        slideTo(0);
}

// Takes the last check's time at the start as already seen, so a check that finished before this
// widget existed raises no sheet. It has no size of its own and serves as listener and as the
// place for launch failures.
NeedToUpdateNotificationModal::NeedToUpdateNotificationModal(CoreBloc &core, QString downloadUrl, UrlLauncher &launcher,
                                                             TimeSource time, QWidget *parent)
    : QWidget(parent), m_downloadUrl(std::move(downloadUrl)), m_launcher(launcher), m_time(time),
      m_lastCheck(core.state().lastCheckVersionTime)
{
    setObjectName(QStringLiteral("NeedToUpdateNotificationModal"));
    setFixedSize(0, 0);
    listenBloc(this, &core, [this](const CoreState &state) {
        // Other state changes keep the same time and stop here. The time is stored whatever the
        // severity, so one check is judged once.
        if (state.lastCheckVersionTime == m_lastCheck)
            return;
        m_lastCheck = state.lastCheckVersionTime;
        build(state);
    });
}

void NeedToUpdateNotificationModal::build(const CoreState &state)
{
    if (state.newVersionSeverity != NewVersionSeverity::critical)
        return;
    // window() is looked up when the timer fires, not while the state is being handled.
    QTimer::singleShot(0, this, [this] {
        // One sheet at a time: a sheet still up stays the one on screen.
        if (m_sheet && !m_sheet->isClosing())
            return;
        // Counts the sheets really made, not the critical checks. A sheet already sliding out does
        // not block a new one.
        ++m_raised;
        m_sheet = new UpdateSheet(window(), this, m_downloadUrl, m_launcher, m_time);
    });
}

} // namespace merrow
