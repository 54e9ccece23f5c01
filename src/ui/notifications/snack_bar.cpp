#include "ui/notifications/snack_bar.h"

#include "core/app_logs.h"
#include "core/translations.h"
#include "ui/buttons/hyperlink_button.h"
#include "ui/styles.h"
#include "ui/uri_helper.h"
#include "ui/widgets/wrapping_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace merrow {

SnackBarHost::SnackBarHost(QWidget *window, Timers &timers) : QWidget(window), m_timers(timers)
{
    setObjectName(QStringLiteral("SnackBarHost"));
    setAttribute(Qt::WA_TranslucentBackground);
    window->installEventFilter(this);
    hide();
}

SnackBarHost *SnackBarHost::install(QWidget *window, Timers &timers)
{
    if (!window)
        return nullptr;
    window = window->window();
    if (auto *existing = window->findChild<SnackBarHost *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new SnackBarHost(window, timers);
}

SnackBarHost *SnackBarHost::of(QWidget *context)
{
    if (!context)
        return nullptr;
    return context->window()->findChild<SnackBarHost *>(QString(), Qt::FindDirectChildrenOnly);
}

namespace {

const char *const kKeepClear = "merrowSnackBarKeepsClear";
const char *const kRoomName = "snackBarRoom";

} // namespace

void SnackBarHost::keepClear(QWidget *bar)
{
    bar->setProperty(kKeepClear, true);
}

bool SnackBarHost::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::LayoutRequest:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
        // The window, or a bar kept clear that came, went or moved.
        if (m_current && (watched == parent() || watched->property(kKeepClear).toBool()))
            place();
        break;
    default:
        break;
    }
    return false;
}

QWidget *SnackBarHost::footBar(QWidget *window)
{
    QWidget *foot = nullptr;
    int floor = window->height();
    for (QWidget *bar : window->findChildren<QWidget *>()) {
        if (!bar->property(kKeepClear).toBool())
            continue;
        bar->installEventFilter(this); // once per bar: Qt keeps one entry per filter
        if (!bar->isVisibleTo(window) || bar->window() != window)
            continue;
        const int top = bar->mapTo(window, QPoint(0, 0)).y();
        // Only a bar at the foot of the window: one placed higher is not in the way.
        if (top + bar->height() >= window->height() - 1 && top > 0 && top < floor) {
            floor = top;
            foot = bar;
        }
    }
    return foot;
}

void SnackBarHost::yieldRoom(QWidget *bar, int height)
{
    QWidget *room = nullptr;
    QWidget *page = bar ? bar->parentWidget() : nullptr;
    if (auto *column = qobject_cast<QBoxLayout *>(page ? page->layout() : nullptr)) {
        const int index = column->indexOf(bar);
        QWidget *before = index > 0 ? column->itemAt(index - 1)->widget() : nullptr;
        if (before && before->objectName() == QLatin1String(kRoomName)) {
            room = before;
        } else if (index >= 0) {
            room = new QWidget(page);
            room->setObjectName(QLatin1String(kRoomName));
            room->setFixedHeight(0);
            column->insertWidget(index, room);
        }
    }
    if (m_room && m_room != room)
        m_room->setFixedHeight(0);
    m_room = room;
    if (room)
        room->setFixedHeight(height);
}

void SnackBarHost::place()
{
    auto *window = parentWidget();
    if (!window || !m_current)
        return;
    const int w = window->width();
    const int h = m_current->hasHeightForWidth() ? m_current->heightForWidth(w) : m_current->sizeHint().height();
    QWidget *foot = footBar(window);
    yieldRoom(foot, h);
    const int floor = foot ? foot->mapTo(window, QPoint(0, 0)).y() : window->height();
    setGeometry(0, floor - h, w, h);
    m_current->setGeometry(0, 0, w, h);
    raise();
}

void SnackBarHost::dismissCurrent()
{
    m_hideTimer.cancel();
    yieldRoom(nullptr, 0);
    if (!m_current)
        return;
    QPointer<SnackBar> bar = m_current;
    m_current = nullptr;
    bar->hide();
    hide();
    bar->deleteLater();
    Q_EMIT bar->dismissed();
}

void SnackBarHost::present(SnackBar *bar, std::optional<std::chrono::milliseconds> duration)
{
    dismissCurrent();
    m_current = bar;
    bar->setParent(this);
    bar->show();
    show();
    place();
    if (duration) {
        m_hideTimer = m_timers.singleShot(*duration, this, [this, bar = QPointer<SnackBar>(bar)] {
            if (bar && m_current == bar)
                dismissCurrent();
        });
    }
}

SnackBar::SnackBar(QWidget *context, bool autoHide, std::chrono::seconds duration, Content content)
    : QFrame(nullptr), m_content(std::move(content))
{
    setObjectName(QStringLiteral("SnackBar"));
    setAutoFillBackground(false);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, m_content.actionColor ? 8 : 16, 12);
    layout->setSpacing(8);

    auto *label = new WrappingLabel(this);
    label->setObjectName(QStringLiteral("snackText"));
    const QString textColor = m_content.textColor.name(QColor::HexRgb);
    if (!m_content.link) {
        setWrappingText(label, m_content.text);
    } else {
        // The message is escaped: only the link itself is markup.
        label->setWordWrap(true);
        label->setTextFormat(Qt::RichText);
        label->setText(breakLongWords(shortenedText(m_content.text)).toHtmlEscaped()
                       + QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:underline\">%3</a>")
                             .arg(m_content.link->url.toHtmlEscaped(), textColor,
                                  breakLongWords(shortenedText(m_content.link->text)).toHtmlEscaped()));
        label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        label->setOpenExternalLinks(false);
        connect(label, &QLabel::linkActivated, this,
                [this](const QString &) { UriHelper::launch(this, m_content.link->url, m_content.link->launcher); });
    }
    followWindowWidth(label, [label](double w) { label->setFont(styles::roboto(styles::getFontSizeLarge(w) - 1)); });
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, m_content.textColor);
    label->setPalette(p);
    layout->addWidget(label, 1);

    if (m_content.actionColor) {
        auto *action = new QPushButton(merrow::tr("Dismiss"), this);
        action->setObjectName(QStringLiteral("dismissButton"));
        action->setFlat(true);
        action->setCursor(Qt::PointingHandCursor);
        action->setFont(styles::roboto(14, 500, 0.25));
        action->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; border: none; padding: 8px 12px; background: transparent; }"
                           "QPushButton:hover { background: rgba(255,255,255,0.12); border-radius: 4px; }")
                .arg(m_content.actionColor->name()));
        connect(action, &QPushButton::clicked, this, &SnackBar::dismiss);
        layout->addWidget(action, 0, Qt::AlignVCenter);
    }

    SnackBarHost *host = SnackBarHost::of(context);
    if (host && context != context->window() && !host->isAncestorOf(context)) {
        // A bar shown over a page leaves with the page (a sign-in's "Authentication in progress"
        // must not follow onto the main page). One shown from another bar (its link could not be
        // opened) replaces that bar and stays.
        connect(context, &QObject::destroyed, this, &SnackBar::dismiss);
    }
    if (!host) {
        log().w(QStringLiteral("SnackBar: no window to show \"") + shortenedText(m_content.text)
                + QStringLiteral("\" in"));
        deleteLater();
        return;
    }
    setParent(host);
    host->present(this, autoHide ? std::optional<std::chrono::milliseconds>(duration) : std::nullopt);
}

void SnackBar::dismiss()
{
    auto *host = qobject_cast<SnackBarHost *>(parentWidget());
    if (host && host->current() == this) {
        host->dismissCurrent();
        return;
    }
    hide();
    deleteLater();
}

void SnackBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_content.backgroundColor);
}

SnackBarAlert::SnackBarAlert(QWidget *context, QString text, bool autoHide, std::optional<SnackBarLink> link)
    : SnackBar(context, autoHide, duration,
               Content{std::move(text), std::move(link), palette::darkRed, Qt::white, QColor(Qt::white)})
{
    setObjectName(QStringLiteral("SnackBarAlert"));
}

SnackBarInfo::SnackBarInfo(QWidget *context, QString text)
    : SnackBar(context, true, duration,
               Content{std::move(text), std::nullopt, palette::lightGreen, palette::dark, std::nullopt})
{
    setObjectName(QStringLiteral("SnackBarInfo"));
}

} // namespace merrow
