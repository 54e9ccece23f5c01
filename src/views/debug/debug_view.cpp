/*
 * Lays JSON objects out as tabs of key/value cards. The constructor reads the bloc's state once
 * and does not subscribe to it, so the page is a snapshot of that moment. Each object passes
 * through lines(), which masks it and splits it into text pairs, and then through page(), which
 * turns the pairs into cards inside a scroll area for one tab. Outside debug mode, or without a
 * bloc, construction stops at an empty page. The menu item goes through triggerTestException() to
 * a replaceable action.
 */
#include "views/debug/debug_view.h"

#include "core/app_logs.h"
#include "core/translations.h"
#include "ui/painting/svg_picture.h"
#include "ui/styles.h"
#include "ui/ui_action.h"
#include "ui/widgets/page_frames.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace merrow {

namespace {
// One line: a card with "key: " and the value as selectable plain text.
class LineCard : public QWidget {
public:
    // Both labels are set to plain text before they get their content, so a value that looks like
    // markup is shown literally. The value wraps and takes all spare width, while the key keeps
    // its natural width at the top left.
    LineCard(const QString &key, const QString &value, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("line"));
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(14, 10, 14, 10);
        layout->setSpacing(0);
        auto *keyLabel = new QLabel(this);
        keyLabel->setObjectName(QStringLiteral("key"));
        keyLabel->setTextFormat(Qt::PlainText);
        keyLabel->setText(key + QStringLiteral(": "));
        keyLabel->setFont(styles::roboto(14, 600));
        keyLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        auto *valueLabel = new QLabel(this);
        valueLabel->setObjectName(QStringLiteral("value"));
        valueLabel->setTextFormat(Qt::PlainText);
        valueLabel->setText(value);
        valueLabel->setWordWrap(true);
        valueLabel->setFont(styles::roboto(14));
        valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        valueLabel->setCursor(Qt::IBeamCursor);
        valueLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        valueLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        for (QLabel *label : {keyLabel, valueLabel}) {
            QPalette p = label->palette();
            p.setColor(QPalette::WindowText, palette::text85);
            label->setPalette(p);
        }
        layout->addWidget(keyLabel, 0, Qt::AlignTop);
        layout->addWidget(valueLabel, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The bottom inset is one pixel larger to leave room for the shadow, which is the same
        // shape moved down by 1. In a widget 40 high the card spans 0.5 to 38.5 and the shadow 1.5
        // to 39.5, so neither is clipped.
        const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5);
        QPainterPath shadow;
        shadow.addRoundedRect(card.translated(0, 1), 4, 4);
        painter.fillPath(shadow, QColor(0, 0, 0, 24));
        QPainterPath path;
        path.addRoundedRect(card, 4, 4);
        painter.fillPath(path, Qt::white);
    }
};

// Icon tabs spread over the whole width, the icon centred, the current one underlined in green.
class IconTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int) const override
    {
        // An equal share of the bar for each tab, but not under 48: a bar 400 wide with four tabs
        // gives 100 each, one 150 wide gives 37 and so 48. The count is checked first because an
        // empty bar would divide by zero.
        const int share = count() > 0 ? width() / count() : 0;
        return QSize(std::max(48, share), 48);
    }
    QSize minimumTabSizeHint(int) const override { return QSize(48, 48); }
    void paintEvent(QPaintEvent *) override
    {
        // The base class is not called, so whatever the bar shows is drawn here. Tab texts are not
        // drawn at all.
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.fillRect(QRect(0, height() - 1, width(), 1), QColor(0, 0, 0, 20));
        for (int i = 0; i < count(); ++i) {
            const QRect tab = tabRect(i);
            const QPixmap icon = tabIcon(i).pixmap(iconSize(), devicePixelRatioF());
            // QRect::center() rounds down for even sizes, and the added 1 makes up for it. For a
            // tab 100 wide starting at 0 the centre is 49, so a 24 wide icon starts at 38 and
            // leaves 38 on both sides.
            painter.drawPixmap(tab.center().x() - iconSize().width() / 2 + 1,
                               tab.center().y() - iconSize().height() / 2 + 1, icon);
            // The mark covers the last two pixel rows of the tab and is painted after the grey
            // base line, so it lies over that line.
            if (i == currentIndex())
                painter.fillRect(QRect(tab.left(), tab.bottom() - 1, tab.width(), 2), palette::green);
        }
    }
};

// A subclass is needed because QTabWidget::setTabBar() is protected. Qt requires the bar to be
// replaced before the first tab is added, which doing it in the constructor guarantees.
class IconTabs : public QTabWidget {
public:
    IconTabs()
    {
        setTabBar(new IconTabBar);
        tabBar()->setExpanding(true);
        tabBar()->setDrawBase(false);
    }
};

// A string is returned as it is, without quotes or escapes. Other types become compact JSON text:
// null gives "null" and a nested object stays on one line.
QString valueText(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}
} // namespace

Json DebugView::masked(const Json &json)
{
    // The log's redaction knows every secret name; apply it to the JSON text and read it back.
    const QString redacted = redactSecrets(QString::fromStdString(json.dump()));
    // Replacing text can leave something that no longer parses. The whole value is then given up
    // for a single "***" string, so a failure hides too much rather than showing a secret.
    try {
        return parseJsonText(redacted.toUtf8());
    } catch (const JsonTextError &) {
        return Json("***");
    }
}

std::vector<std::pair<QString, QString>> DebugView::lines(const std::optional<Json> &object)
{
    std::vector<std::pair<QString, QString>> result;
    // A missing object and a JSON value of another type both give no lines, which leaves the tab
    // without cards.
    if (!object || !object->is_object())
        return result;
    // The object is masked whole, before it is split, so that the redaction sees values next to
    // their keys. The result needs a name of its own because items() only refers to it. If masking
    // fell back to the "***" string, the loop yields one line with an empty key.
    const Json safe = masked(*object);
    for (const auto &[key, value] : safe.items())
        result.emplace_back(QString::fromStdString(key), valueText(value));
    return result;
}

void DebugView::throwTestException()
{
    // Nothing is thrown here: the exception is only wrapped in a pointer and handed to the log, so
    // the caller carries on normally.
    log().d(QStringLiteral("DebugView:throwTestException"));
    log().reportUncaught(QStringLiteral("DebugView:throwTestException"),
                         std::make_exception_ptr(std::runtime_error("Test exception from debug")));
}

DebugView::DebugView(DebugViewData shown, DebugBloc *bloc, DebugViewActions actions, QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions))
{
    setObjectName(routeName());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // m_tabs stays null on this path, also when debug mode is on but no bloc was given.
    if (!shown.debugMode || !bloc) {
        layout->addWidget(new EmptyPage(QString(), this));
        return;
    }
    // An action supplied by the caller wins; the built-in one only fills an empty slot.
    if (!m_actions.throwTestException)
        m_actions.throwTestException = &DebugView::throwTestException;

    const DebugState &state = bloc->state();
    m_tabs = new IconTabs;
    m_tabs->setObjectName(QStringLiteral("tabs"));
    m_tabs->setDocumentMode(true);
    m_tabs->setIconSize(QSize(24, 24));
    const QColor iconColor = palette::text75;
    // Tab titles are empty since the bar paints icons only. page() returns a widget without a
    // parent, and addTab() takes it over.
    m_tabs->addTab(page(lines(state.user), {}, false), tintedIcon(QStringLiteral("person"), iconColor), QString());
    m_tabs->addTab(page(lines(state.settings), {}, false), tintedIcon(QStringLiteral("settings"), iconColor),
                   QString());
    m_tabs->addTab(page(lines(state.appInfo), {}, false), tintedIcon(QStringLiteral("info"), iconColor), QString());
    // The only tab that asks for the log file row, which it gets even when no path is set.
    m_tabs->addTab(page(lines(shown.debugConfig), shown.logFilePath, true),
                   tintedIcon(QStringLiteral("extension"), iconColor), QString());

    auto *frame = new SimplePage(m_tabs, QStringLiteral("Debug"), m_actions.back, this);
    auto *menuButton = new QToolButton(frame->actionsArea());
    menuButton->setObjectName(QStringLiteral("menuButton"));
    menuButton->setIcon(tintedIcon(QStringLiteral("more_vert"), Qt::black));
    menuButton->setIconSize(QSize(24, 24));
    menuButton->setFixedSize(48, 48);
    menuButton->setAutoRaise(true);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    auto *menu = new QMenu(menuButton);
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 16px; }"));
    QAction *action = menu->addAction(merrow::tr("Throw test exception"));
    action->setObjectName(QStringLiteral("throwTestException"));
    // With this view as the context object, the connection ends when the view is destroyed, so the
    // captured pointer cannot outlive it.
    connect(action, &QAction::triggered, this, [this] { triggerTestException(); });
    menuButton->setMenu(menu);
    frame->actionsArea()->layout()->addWidget(menuButton);
    layout->addWidget(frame);
}

void DebugView::triggerTestException()
{
    invokeAction("DebugView:throwTestException", m_actions.throwTestException);
}

// The returned scroll area has no parent, so the caller must hand it to an owner. The flag
// separates two cases an empty path alone could not: false leaves the row out, true with no path
// shows "Not set".
QWidget *DebugView::page(const std::vector<std::pair<QString, QString>> &lines, const std::optional<QString> &logFile,
                         bool withLogFile)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("lines"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    for (const auto &[key, value] : lines)
        layout->addWidget(new LineCard(key, value, content));
    if (withLogFile) {
        auto *divider = new QFrame(content);
        divider->setObjectName(QStringLiteral("divider"));
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background: rgba(0,0,0,31);"));
        layout->addSpacing(4);
        layout->addWidget(divider);
        layout->addSpacing(4);
        auto *card = new LineCard(merrow::tr("Log file"), logFile.value_or(merrow::tr("Not set")), content);
        // All cards share the object name "line"; this property tells the log file's card from the
        // others.
        card->setProperty("logFile", true);
        layout->addWidget(card);
    }
    // The stretch takes up spare height, so a few cards stay at the top instead of spreading out.
    layout->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width. With the horizontal bar switched off, long values
    // have to wrap to remain readable.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette p = content->palette();
    p.setColor(QPalette::Window, QColor(0xF4, 0xF6, 0xF4));
    content->setPalette(p);
    content->setAutoFillBackground(true);
    scroll->setWidget(content);
    return scroll;
}

} // namespace merrow
