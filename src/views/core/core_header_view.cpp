/*
 * Draws the main page's header and its drop-down menu from the core state. The header hands each
 * state to the avatar button, which keeps a copy and builds a fresh popup from it when clicked;
 * the title and the language are handled only when the page index or the language changes. A
 * picked line goes from the popup through its callback to onChanged(), which closes the list and
 * runs the matching action. An open popup is never updated in place: a new state closes it and
 * opens another, so its labels are filled just once, in the constructor.
 */
#include "views/core/core_header_view.h"

#include "bloc/core/core_navigation_menu.h"
#include "core/translations.h"
#include "ui/painting/app_icons.h"
#include "ui/painting/rounded_frame.h"
#include "ui/painting/svg_picture.h"
#include "ui/styles.h"
#include "ui/widgets/page_frames.h"
#include "ui/widgets/tr_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace merrow {

namespace {

// One selectable line of the menu: a 15-pixel icon and the translated text.
class MenuLine : public QAbstractButton {
public:
    // The "key" property is what item() and keys() of the popup read later, and the object name is
    // how they find the line among the other children.
    MenuLine(const CoreTopMenuItem &item, QColor iconColor, QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("menuItem"));
        setProperty("key", item.key);
        setProperty("iconColor", iconColor);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedHeight(40);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 0, 16, 0);
        row->setSpacing(12);
        auto *icon = new SvgPicture(AppPicture{AppIcons::icon(item.icon), QSizeF(15, 15)}, this);
        icon->setObjectName(QStringLiteral("icon"));
        icon->setTint(iconColor);
        row->addWidget(icon);
        auto *text = new TrLabel(item.text, this);
        text->setObjectName(QStringLiteral("text"));
        text->setFont(styles::roboto(15));
        QPalette p = text->palette();
        p.setColor(QPalette::WindowText, palette::text85);
        text->setPalette(p);
        row->addWidget(text, 1);
        // The label shows the text; the button holds it too for text() and accessibility.
        // paintEvent() doesn't draw it, so it isn't seen twice.
        setText(text->text());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The line draws only its tint, under the icon and the label, for the mouse and for
        // keyboard focus alike.
        if (!underMouse() && !hasFocus())
            return;
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 13));
    }
    // The tint depends on underMouse(), so entering and leaving both ask for a repaint.
    void enterEvent(QEnterEvent *event) override
    {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent *event) override
    {
        QAbstractButton::leaveEvent(event);
        update();
    }
};

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("divider"));
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: rgba(0,0,0,31);"));
    return line;
}

} // namespace

RingedAvatar::RingedAvatar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("avatar"));
    setFixedSize(40, 40);
    // The avatar covers the whole 40 x 40 menu button, so mouse events go straight to the widget
    // beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DummyIcon(this), 0, Qt::AlignCenter);
}

void RingedAvatar::setRingColor(const QColor &color)
{
    if (color == m_ring)
        return;
    m_ring = color;
    update();
}

void RingedAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0xF2, 0xF2, 0xF2));
    painter.setPen(QPen(m_ring, 2));
    // A two-pixel pen reaches one pixel to either side of its path, so the inset of 1 puts the
    // ring's outer edge exactly on the 40-pixel frame.
    painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
}

CoreTopMenuButton::CoreTopMenuButton(bool debugMode, Actions actions, QWidget *parent)
    : QAbstractButton(parent), m_debugMode(debugMode), m_actions(std::move(actions)), m_avatar(new RingedAvatar(this))
{
    setObjectName(QStringLiteral("topMenu"));
    setFixedSize(40, 40);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus); // a click leaves no focus ring behind
    setToolTip(merrow::tr("Settings"));
    connect(this, &QAbstractButton::clicked, this, &CoreTopMenuButton::openMenu);
}

void CoreTopMenuButton::render(const CoreState &state)
{
    // Kept as a copy because the list is built later, on a click, when the caller's state may be
    // gone.
    m_state = state;
    m_avatar->setRingColor(CoreTopMenu::statusColor(state.appStatus));
    if (m_menu) {
        // An open list follows the state too.
        m_menu->close();
        openMenu();
    }
}

// Builds a new list from the last state and does nothing before the first one has come. The popup
// is larger than its card by the shadow, so its top goes to 40 + 4 - 10 = 34 and the card itself
// starts at 44, four pixels below the button.
void CoreTopMenuButton::openMenu()
{
    if (!m_state)
        return;
    // A list that was just closed is deleted only when the event loop gets to it, so the pointer
    // may still be set here. Asking for the deletion twice is harmless.
    if (m_menu)
        m_menu->deleteLater();
    m_menu = new CoreTopMenuPopup(CoreTopMenu::items(m_debugMode), *m_state,
                                  [this](const CoreTopMenuItem &item) { onChanged(item); }, this);
    // Closing by a click elsewhere deletes the list as well, and the QPointer then turns null by
    // itself.
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    // The width is needed for the clamp below, so the layout has to set the size first.
    m_menu->adjustSize();
    // The card (inside the list's shadow) opens right under the button.
    QPoint at = mapToGlobal(QPoint(-CoreTopMenuPopup::shadow, height() + 4 - CoreTopMenuPopup::shadow));
    if (const QScreen *screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // With a screen from 0 to 1919 and a list 270 pixels wide (250 and twice 10), x ends at
        // 1649 at most. The inner max keeps the upper bound from falling below the lower one on a
        // screen narrower than the list, which std::clamp doesn't allow.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - m_menu->width())));
    }
    m_menu->move(at);
    m_menu->show();
}

void CoreTopMenuButton::onChanged(const CoreTopMenuItem &item)
{
    // `item` may live in the click handler of the popup being closed. It stays valid below because
    // closing defers the deletion to the event loop; deleting the popup here would leave it
    // dangling.
    if (m_menu)
        m_menu->close();
    const auto call = [](const std::function<void()> &action) {
        if (action)
            action();
    };
    // Lines with a status are told apart by that value and the others by their key; an unknown key
    // or an unset action does nothing.
    if (item.status) {
        // The same availability again restarts its do-not-disturb time.
        if (m_actions.setStatus)
            m_actions.setStatus(*item.status);
    } else if (item.key == QLatin1String("Settings")) {
        call(m_actions.openSettings);
    } else if (item.key == QLatin1String("Support")) {
        call(m_actions.openSupport);
    } else if (item.key == QLatin1String("About")) {
        call(m_actions.openAbout);
    } else if (item.key == QLatin1String("Logout")) {
        call(m_actions.logout);
    } else if (item.key == QLatin1String("Debug")) {
        call(m_actions.openDebug);
    }
}

void CoreTopMenuButton::paintEvent(QPaintEvent *)
{
    if (!hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette::grey, 1, Qt::DotLine));
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

// Builds one widget per item, in the given order. The name and status labels exist only if the
// items include a profile, so their getters return null otherwise.
CoreTopMenuPopup::CoreTopMenuPopup(const std::vector<CoreTopMenuItem> &items, const CoreState &state,
                                   std::function<void(const CoreTopMenuItem &)> onSelected, QWidget *parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    setObjectName(QStringLiteral("topMenuList"));
    // An opaque popup (a translucent one shows black wherever the desktop has no compositor): it
    // paints the window under it around a rounded card with its shadow.
    auto *outer = new QVBoxLayout(this);
    // Room for the shadow, with two more pixels at the bottom; paintEvent() takes off the same
    // amounts to find the card.
    outer->setContentsMargins(shadow, shadow, shadow, shadow + 2);
    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("card"));
    card->setStyleSheet(QStringLiteral("QFrame#card { background: transparent; border: none; }"));
    card->setFixedWidth(menuWidth);
    outer->addWidget(card);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);

    const QColor statusColor = CoreTopMenu::statusColor(state.appStatus);
    for (const CoreTopMenuItem &item : items) {
        switch (item.kind) {
        case CoreTopMenuItem::Kind::profile: {
            auto *line = new QWidget(card);
            line->setObjectName(QStringLiteral("profile"));
            auto *row = new QHBoxLayout(line);
            row->setContentsMargins(16, 8, 16, 8);
            row->setSpacing(12);
            auto *avatar = new RingedAvatar(line);
            avatar->setRingColor(statusColor);
            row->addWidget(avatar);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            m_name = new QLabel(line);
            m_name->setObjectName(QStringLiteral("displayName"));
            m_name->setTextFormat(Qt::PlainText);
            m_name->setFont(styles::roboto(15, 500));
            m_name->setFixedWidth(nameWidth);
            // Measured with the label's own font, so it must follow setFont(). A name wider than
            // 165 pixels ends in an ellipsis and the tooltip shows it whole.
            m_name->setText(m_name->fontMetrics().elidedText(state.displayName, Qt::ElideRight, nameWidth));
            m_name->setToolTip(state.displayName);
            texts->addWidget(m_name);
            m_status = new QLabel(appStatusText(state.appStatus), line);
            m_status->setObjectName(QStringLiteral("statusText"));
            m_status->setFont(styles::roboto(13));
            QPalette p = m_status->palette();
            p.setColor(QPalette::WindowText, statusColor);
            m_status->setPalette(p);
            texts->addWidget(m_status);
            row->addLayout(texts, 1);
            column->addWidget(line);
            break;
        }
        case CoreTopMenuItem::Kind::divider:
            column->addSpacing(4);
            column->addWidget(divider(card));
            column->addSpacing(4);
            break;
        case CoreTopMenuItem::Kind::status:
        case CoreTopMenuItem::Kind::action: {
            auto *line = new MenuLine(item, CoreTopMenu::iconColor(item, state.appStatus), card);
            // Both are captured by value, as the constructor's arguments may be gone when the line
            // is clicked.
            connect(line, &QAbstractButton::clicked, this, [onSelected, item] { onSelected(item); });
            column->addWidget(line);
            break;
        }
        }
    }
}

void CoreTopMenuPopup::showEvent(QShowEvent *event)
{
    // Taken at show time, after openMenu() has moved the popup to its place. Without a parent the
    // pixmap stays empty and the surroundings are plain white.
    if (QWidget *under = parentWidget() ? parentWidget()->window() : nullptr)
        m_backdrop = backdropUnder(*this, *under);
    QFrame::showEvent(event);
}

void CoreTopMenuPopup::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Comes first to cover the whole opaque popup; the backdrop, the shadow and the card are then
    // laid over it in that order.
    painter.fillRect(rect(), Qt::white);
    painter.drawPixmap(0, 0, m_backdrop);
    const QRectF card = QRectF(rect()).adjusted(shadow, shadow, -shadow, -shadow - 2);
    paintSoftShadow(painter, card, radius, shadow);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xDD, 0xDD, 0xDD), 1));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

QAbstractButton *CoreTopMenuPopup::item(const QString &key) const
{
    // The search goes through all levels, since the lines are children of the card. The profile
    // and the dividers have other names and are never returned.
    for (QAbstractButton *line : findChildren<QAbstractButton *>(QStringLiteral("menuItem")))
        if (line->property("key").toString() == key)
            return line;
    return nullptr;
}

QStringList CoreTopMenuPopup::keys() const
{
    QStringList list;
    for (QAbstractButton *line : findChildren<QAbstractButton *>(QStringLiteral("menuItem")))
        list << line->property("key").toString();
    return list;
}

CoreHeaderView::CoreHeaderView(CoreBloc &core, bool debugMode, std::function<void(const QString &)> switchLanguage,
                               CoreTopMenuButton::Actions actions, QWidget *parent)
    : QWidget(parent), m_core(core), m_switchLanguage(std::move(switchLanguage))
{
    setObjectName(QStringLiteral("CoreHeaderView"));
    setFixedHeight(height);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 5, 12, 5);
    row->setSpacing(12);
    m_menu = new CoreTopMenuButton(debugMode, std::move(actions), this);
    row->addWidget(m_menu);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(styles::openSans(18, 600));
    QPalette p = m_title->palette();
    p.setColor(QPalette::WindowText, palette::dark);
    m_title->setPalette(p);
    row->addWidget(m_title, 1);
    // Comes last because render() uses both the menu button and the title.
    bindView(this, &core, [this](const CoreState &state) { render(state); });
}

void CoreHeaderView::render(const CoreState &state)
{
    m_menu->render(state);
    // The menu has already taken the state above, so a change of status or name alone stops here
    // and leaves the title as it is.
    if (m_current && m_current->navigationIndex == state.navigationIndex && m_current->lang == state.lang)
        return;
    m_previous = m_current;
    // Stored before the events below are sent, so that a state they produce is compared with the
    // new language and doesn't enter the language branch again.
    m_current = state;
    // Also true for the very first state, which therefore sets the language and goes to the
    // dialer. An empty language skips the switch but still navigates.
    if (!m_previous || m_previous->lang != state.lang) {
        if (m_switchLanguage && !state.lang.isEmpty())
            m_switchLanguage(state.lang);
        // The page titles are looked up again in the new language; the manager lands on the dialer.
        m_core.add(NavigatePageCoreEvent{0});
        m_core.add(NavigatePageCoreEvent{CoreNavigationMenu::dialerIndex});
    }
    m_title->setText(CoreNavigationMenu::titleOf(state.navigationIndex));
}

void CoreHeaderView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The label holds finished text, and render() skips a state with the same page and language,
    // so the title is looked up again here once the translation has changed.
    if (event->type() == QEvent::LanguageChange && m_current)
        m_title->setText(CoreNavigationMenu::titleOf(m_current->navigationIndex));
}

} // namespace merrow
