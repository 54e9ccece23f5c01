/*
 * Draws the bottom navigation bar and holds the stack of pages it switches. The two don't know
 * each other: a click only sends a navigation event to the core controller, and the state that
 * follows marks the current item in the bar and picks the page in the stack. Both are filled by
 * the same loop over the page count, so an item's index, its page's position and the state's
 * navigation index are the same number.
 */
#include "views/core/core_navigation_bar_view.h"

#include "bloc/core/core_navigation_menu.h"
#include "ui/notifications/snack_bar.h"
#include "ui/painting/svg_picture.h"
#include "ui/styles.h"
#include "ui/widgets/page_frames.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace merrow {

namespace {

// fromRgba() reads the top byte as alpha; FF makes the badge opaque.
const QColor kBadge = QColor::fromRgba(0xFFB3261E);

} // namespace

CoreNavigationBarItem::CoreNavigationBarItem(int index, QWidget *parent) : QAbstractButton(parent), m_index(index)
{
    setObjectName(QStringLiteral("navigationItem"));
    setProperty("navigationIndex", index);
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab; a click leaves the focus (and its dotted ring) where it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setToolTip(CoreNavigationMenu::getItemByNavigationIndex(index).tooltip);
}

void CoreNavigationBarItem::setBadge(int count)
{
    if (count == m_badge)
        return;
    m_badge = count;
    update();
}

void CoreNavigationBarItem::setCurrent(bool current)
{
    if (current == m_current)
        return;
    m_current = current;
    update();
}

QString CoreNavigationBarItem::badgeText() const
{
    // Zero or a negative count gives no text, just as paintEvent() then draws no badge.
    return m_badge > 0 ? QString::number(m_badge) : QString();
}

QSize CoreNavigationBarItem::sizeHint() const
{
    return {56, 56};
}

void CoreNavigationBarItem::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // The tooltip is a stored string, so it has to be fetched again in the new language.
    if (event->type() == QEvent::LanguageChange)
        setToolTip(CoreNavigationMenu::getItemByNavigationIndex(m_index).tooltip);
}

// Paints the icon, then the focus ring, then the badge, so that the number lies on top.
void CoreNavigationBarItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const CoreNavigationItem item = CoreNavigationMenu::getItemByNavigationIndex(m_index);
    const QRect icon(QPoint((width() - iconSize) / 2, (height() - iconSize) / 2), QSize(iconSize, iconSize));
    painter.drawPixmap(
        icon, renderPicture(m_current ? item.activeIcon : item.icon, icon.size(), std::nullopt, devicePixelRatioF()));
    if (hasFocus()) {
        painter.setPen(QPen(palette::grey, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(icon.adjusted(-6, -6, 6, 6), 6, 6);
    }
    if (m_badge <= 0)
        return;
    QFont font = styles::roboto(12, 500);
    painter.setFont(font);
    const QString text = badgeText();
    const int textWidth = QFontMetrics(font).horizontalAdvance(text);
    const int textHeight = QFontMetrics(font).height();
    // At least 10 pixels, with 4 pixels of space around the number.
    const int h = std::max(10, textHeight + 4);
    // With a text height of 14, h is 18. A digit 7 pixels wide needs only 15, so w is 18 and the
    // badge is a circle; a text of 21 pixels gives 29, a pill.
    const int w = std::max(h, textWidth + 8);
    // Centred on the icon's bottom right corner.
    const QRect badge(icon.right() - w / 2, icon.bottom() - h / 2, w, h);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kBadge);
    painter.drawRoundedRect(badge, h / 2.0, h / 2.0);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, text);
}

CoreNavigationBar::CoreNavigationBar(CoreBloc &core, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CoreNavigationBar"));
    setFixedHeight(60);
    SnackBarHost::keepClear(this);
    auto *row = new QHBoxLayout(this);
    // The top pixel is left free for the border line that paintEvent() draws.
    row->setContentsMargins(0, 1, 0, 0);
    row->setSpacing(0);
    for (int index = 0; index < CoreNavigationMenu::pageCount; ++index) {
        auto *item = new CoreNavigationBarItem(index, this);
        // The item doesn't mark itself: the highlight moves only when the new state arrives. The
        // controller is captured by reference and must outlive the bar.
        connect(item, &QAbstractButton::clicked, this, [&core, index] { core.add(NavigatePageCoreEvent{index}); });
        row->addWidget(item);
        m_items.push_back(item);
    }
    bindView(this, &core, [this](const CoreState &state) { render(state); });
}

void CoreNavigationBar::render(const CoreState &state)
{
    if (m_shown == state)
        return;
    m_shown = state;
    for (CoreNavigationBarItem *item : m_items) {
        // Both setters ignore an unchanged value, so only the items that really differ are
        // repainted.
        item->setCurrent(item->index() == state.navigationIndex);
        item->setBadge(CoreNavigationMenu::badgeCount(state.navigationMenuNotifyValues, item->index()));
    }
}

void CoreNavigationBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.fillRect(QRect(0, 0, width(), 1), QColor(0, 0, 0, 31));
}

// Creates every page up front, so switching only changes which one is visible and a page keeps its
// widgets while hidden.
CoreNavigationFragment::CoreNavigationFragment(CoreBloc &core, const PageFactory &makePage, QWidget *parent)
    : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("CoreNavigationFragment"));
    for (int index = 0; index < CoreNavigationMenu::pageCount; ++index) {
        QWidget *page = makePage ? makePage(index, this) : nullptr;
        // Stands in when there is no factory or it returns null; skipping the index would shift
        // all later pages.
        if (!page)
            page = new ComingSoon(this);
        page->setProperty("navigationIndex", index);
        addWidget(page);
    }
    bindView(this, &core, [this](const CoreState &state) {
        // An index outside the stack leaves the current page showing.
        if (state.navigationIndex >= 0 && state.navigationIndex < count())
            setCurrentIndex(state.navigationIndex);
    });
}

} // namespace merrow
