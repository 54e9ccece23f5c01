#include "ui/widgets/popup_menu.h"

#include "ui/painting/svg_picture.h"
#include "ui/styles.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace merrow {

namespace {

// One line of the menu: icon and text, highlighted under the pointer.
class PopupMenuLine : public QAbstractButton {
public:
    PopupMenuLine(const PopupMenu::Item &item, QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("menuItem"));
        setProperty("key", item.key);
        setEnabled(item.enabled);
        setCursor(item.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setMinimumHeight(44);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 6, 16, 6);
        row->setSpacing(12);
        const QColor color = item.textColor ? *item.textColor : (item.enabled ? palette::dark : palette::grey);
        if (item.checked) {
            m_check = new QCheckBox(this);
            m_check->setChecked(*item.checked);
            m_check->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_check->setFocusPolicy(Qt::NoFocus);
            row->addWidget(m_check);
        } else if (!item.icon.isEmpty()) {
            auto *icon = new SvgPicture(AppPicture{item.icon, QSizeF(22, 22)}, this);
            icon->setTint(color);
            row->addWidget(icon);
        }
        auto *text = new QLabel(item.text, this);
        text->setTextFormat(Qt::PlainText);
        text->setFont(styles::roboto(14));
        QPalette p = text->palette();
        p.setColor(QPalette::WindowText, color);
        text->setPalette(p);
        row->addWidget(text, 1);
        setText(item.text);
    }
    QCheckBox *check() const { return m_check; }
    QSize sizeHint() const override { return layout()->sizeHint().expandedTo(QSize(160, 44)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (underMouse() && isEnabled()) {
            QPainter painter(this);
            painter.fillRect(rect(), QColor(0, 0, 0, 12));
        }
    }
    void enterEvent(QEnterEvent *event) override
    {
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    QCheckBox *m_check = nullptr;
};

} // namespace

PopupMenu::PopupMenu(std::vector<Item> items, QWidget *parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), m_items(std::move(items))
{
    setObjectName(QStringLiteral("popupMenu"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Opaque with a thin border: a painted shadow shows black without a compositor.
    setStyleSheet(QStringLiteral("QFrame#popupMenu { background: white; border: 1px solid #dddddd; }"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(1, 8, 1, 8);
    column->setSpacing(0);
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        auto *line = new PopupMenuLine(m_items[i], this);
        connect(line, &QAbstractButton::clicked, this, [this, i] { choose(m_items[i].key); });
        column->addWidget(line);
        m_lines.push_back(line);
    }
}

PopupMenu *PopupMenu::open(QWidget *anchor, std::vector<Item> items, QRect area)
{
    if (area.isEmpty())
        area = anchor->rect();
    auto *menu = new PopupMenu(std::move(items), anchor);
    menu->adjustSize();
    QPoint at = anchor->mapToGlobal(QPoint(area.right() + 1 - menu->width(), area.bottom() + 1));
    if (const QScreen *screen = anchor->screen()) {
        const QRect screenArea = screen->availableGeometry();
        at.setX(std::clamp(at.x(), screenArea.left(), std::max(screenArea.left(), screenArea.right() - menu->width())));
        if (at.y() + menu->height() > screenArea.bottom())
            at.setY(std::max(screenArea.top(), anchor->mapToGlobal(area.topLeft()).y() - menu->height()));
    }
    menu->move(at);
    menu->show();
    return menu;
}

QAbstractButton *PopupMenu::line(const QString &key) const
{
    for (QAbstractButton *line : m_lines)
        if (line->property("key").toString() == key)
            return line;
    return nullptr;
}

QStringList PopupMenu::keys() const
{
    QStringList keys;
    for (const Item &item : m_items)
        keys << item.key;
    return keys;
}

void PopupMenu::choose(const QString &key)
{
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        Item &item = m_items[i];
        if (item.key != key || !item.enabled)
            continue;
        if (item.checked) {
            // A filter line flips its own tick at once and the menu stays.
            item.checked = !*item.checked;
            if (auto *check = static_cast<PopupMenuLine *>(m_lines[i])->check())
                check->setChecked(*item.checked);
            if (item.onToggled)
                item.onToggled(*item.checked);
            return;
        }
        const std::function<void()> action = item.onChosen;
        close();
        if (action)
            action();
        return;
    }
}

} // namespace merrow
