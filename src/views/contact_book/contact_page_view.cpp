/*
 * Shows one employee as an avatar, a name and a column of tiles: the extension number, each
 * further direction and the email. The page is built once from its arguments and follows no
 * controller, so it keeps showing the employee it was opened with. ContactTile turns mouse presses
 * into a tap or a long press and knows nothing of their meaning; ContactPageView::buildBody()
 * gives each tile its callbacks, a tap to call or write and a long press to copy. The tiles show
 * shortened text, while the callbacks use the stored values.
 */
#include "views/contact_book/contact_page_view.h"

#include "bloc/contact_book/contact_book_rules.h"
#include "bloc/voip/voip_bloc.h"
#include "core/translations.h"
#include "models/helpers/str_helper.h"
#include "models/helpers/transformer_helper.h"
#include "ui/notifications/snack_bar.h"
#include "ui/painting/app_icons.h"
#include "ui/painting/svg_picture.h"
#include "ui/styles.h"
#include "ui/uri_helper.h"
#include "ui/widgets/page_frames.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace merrow {

namespace {

// Fixed cut for the extension number; the other tiles are cut by the window's width.
constexpr int kExtensionLength = 42;
constexpr int kAvatarSize = 100;

// The round avatar with the initials and the presence dot.
class ContactAvatar : public QWidget {
public:
    ContactAvatar(QString initials, QColor presence, QWidget *parent)
        : QWidget(parent), m_initials(std::move(initials)), m_presence(presence)
    {
        setFixedSize(kAvatarSize, kAvatarSize);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(0xFFC1E4C2));
        // One pixel less on the right and bottom keeps the smooth edge of the circle inside the
        // widget, where it is not clipped.
        painter.drawEllipse(rect().adjusted(0, 0, -1, -1));
        painter.setPen(palette::dark);
        painter.setFont(styles::roboto(36, 500));
        painter.drawText(rect(), Qt::AlignCenter, m_initials);
        // The white outline sets the dot apart from the avatar. At a size of 100 its rectangle
        // starts at 80, 80 and is 12 wide, which leaves 8 pixels to the right and bottom edges.
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(m_presence);
        painter.drawEllipse(QRect(width() - 20, height() - 20, 12, 12));
    }

private:
    QString m_initials;
    QColor m_presence;
};

// A line of one pixel in black at 31 of 255, about 12 percent.
QFrame *tileDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 31);"));
    return line;
}

// The icon's name and the untranslated title; buildBody() translates the title.
struct DirectionLook {
    QString icon;
    QString title;
};

// There is no default case, so a compiler can warn when a new type is added. Unknown, and any
// value outside the list, falls to the return at the end.
DirectionLook lookOf(contact_book::ContactType type)
{
    switch (type) {
    case contact_book::ContactType::sip:
        return {QStringLiteral("dialpad"), QStringLiteral("SIP")};
    case contact_book::ContactType::outerSip:
        return {QStringLiteral("call_split"), QStringLiteral("EXTERNAL SIP")};
    case contact_book::ContactType::phone:
        return {QStringLiteral("call"), QStringLiteral("PHONE")};
    case contact_book::ContactType::unknown:
        break;
    }
    return {QStringLiteral("help"), QStringLiteral("UNKNOWN")};
}

} // namespace

// The timers are kept by reference and must outlive the tile, which starts one at each press.
ContactTile::ContactTile(const QString &icon, const QString &title, const QString &value, Timers &timers,
                         QWidget *parent)
    : QWidget(parent), m_timers(timers)
{
    setObjectName(QStringLiteral("contactTile"));
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(16);
    auto *picture = new SvgPicture(AppPicture{AppIcons::icon(icon), QSizeF(24, 24)}, this);
    picture->setTint(palette::green);
    row->addWidget(picture);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(title, this);
    m_title->setFont(styles::roboto(12, 500));
    QPalette p = m_title->palette();
    p.setColor(QPalette::WindowText, palette::grey);
    m_title->setPalette(p);
    texts->addWidget(m_title);
    m_value = new QLabel(value, this);
    m_value->setTextFormat(Qt::PlainText);
    m_value->setFont(styles::roboto(16));
    texts->addWidget(m_value);
    row->addLayout(texts, 1);
}

QString ContactTile::title() const
{
    return m_title->text();
}

// The text as shown, which may be cut; the whole one is in m_fullValue once setFullValue() has
// run.
QString ContactTile::value() const
{
    return m_value->text();
}

// Keeps the whole text, so that each new length is cut from it and not from an already shortened
// one. A window made narrow and wide again gets its full text back.
void ContactTile::setFullValue(QString value, int length)
{
    m_fullValue = std::move(value);
    m_value->setText(StrHelper::ellipsis(length, m_fullValue));
}

// Starts a press of the left button, which ends in one of two ways: the timer fires while the
// button is held, or mouseReleaseEvent() cancels it.
void ContactTile::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_longPressed = false;
    // The flag is set before the callback, so the release that follows a long press is not taken
    // for a tap as well.
    m_longPress = m_timers.singleShot(kLongPress, this, [this] {
        m_longPressed = true;
        if (onLongPress)
            onLongPress();
    });
    update();
}

// A release counts only after a press on this tile. Qt sends it here even if the pointer has left
// the tile meanwhile, so the position is checked: dragging off before letting go gives no tap.
void ContactTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    // After a short click this stops the pending long press, which would otherwise fire later with
    // no button held.
    m_longPress.cancel();
    update();
    if (!m_longPressed && rect().contains(event->position().toPoint()) && onTap)
        onTap();
    m_longPressed = false;
}

void ContactTile::paintEvent(QPaintEvent *)
{
    // A light shade, black at 12 of 255, for as long as the button is down.
    if (m_pressed) {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 12));
    }
}

// buildBody() reads m_args and m_deps, so both must be set in the initialiser list before it is
// called.
ContactPageView::ContactPageView(ContactPageArgs args, Dependencies dependencies, QWidget *parent)
    : QWidget(parent), m_args(std::move(args)), m_deps(std::move(dependencies))
{
    setObjectName(QStringLiteral("ContactPageView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_page = new SimplePage(buildBody(), QStringLiteral("Contact Info"), m_deps.onBack, this);
    column->addWidget(m_page);
}

QWidget *ContactPageView::buildBody()
{
    const contact_book::Employee &employee = m_args.employee;
    // Made without a parent; the constructor passes it on to the SimplePage.
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("contactPageBody"));
    content->setAutoFillBackground(true);
    QPalette p = content->palette();
    p.setColor(QPalette::Window, Qt::white);
    content->setPalette(p);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 24, 0, 24);
    column->setSpacing(12);

    auto *avatar = new ContactAvatar(
        employee.initials(), presenceColor(employee.status), content);
    column->addWidget(avatar, 0, Qt::AlignHCenter);
    auto *name = new QLabel(employee.fio, content);
    name->setObjectName(QStringLiteral("fio"));
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    name->setAlignment(Qt::AlignCenter);
    name->setFont(styles::roboto(styles::getFontSizeExtraLarge(400.0), 500));
    column->addWidget(name);

    auto *list = new QWidget(content);
    m_list = new QVBoxLayout(list);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    column->addWidget(list);
    column->addStretch();

    auto *extension = new ContactTile(QStringLiteral("tag"), QStringLiteral("EXT. NUMBER"),
                                      StrHelper::ellipsis(kExtensionLength, employee.extensionNumber), m_deps.timers,
                                      list);
    extension->onTap = [this] { callExtension(); };
    // Copies the cleared form of the number, whereas the other directions are copied as stored.
    extension->onLongPress = [this] {
        copy(TransformerHelper::clearedPhoneNumber(m_args.employee.extensionNumber), tr("Number copied to clipboard"));
    };
    m_list->addWidget(extension);
    m_tiles.push_back(extension);

    // Pairs each tile with its uncut text for the width callback below. The extension tile is left
    // out, as its length is fixed.
    std::vector<std::pair<ContactTile *, QString>> cutToContactLength;
    // A copy, so that the additional directions can be appended after the main ones without
    // changing the employee.
    std::vector<contact_book::Contact> directions = employee.directions.main;
    directions.insert(directions.end(), employee.directions.additional.begin(), employee.directions.additional.end());
    for (const contact_book::Contact &contact : directions) {
        const DirectionLook look = lookOf(contact.type);
        // Only phone numbers are reformatted, and only for show: calling and copying use
        // contact.direction.
        const QString shown = contact.type == contact_book::ContactType::phone
                                  ? TransformerHelper::prettyDirectionTransformer(contact.direction)
                                  : contact.direction;
        auto *tile = new ContactTile(look.icon, merrow::tr(look.title), shown, m_deps.timers, list);
        cutToContactLength.emplace_back(tile, shown);
        // The contact is captured by value, because the list it comes from is local to this
        // method.
        tile->onTap = [this, contact] { callDirection(contact); };
        tile->onLongPress = [this, direction = contact.direction] {
            copy(direction, tr("Number copied to clipboard"));
        };
        m_list->addWidget(tileDivider(list));
        m_list->addWidget(tile);
        m_tiles.push_back(tile);
    }
    // Without an address there is neither a tile nor a divider.
    if (!employee.email.isEmpty()) {
        auto *email =
            new ContactTile(QStringLiteral("email"), QStringLiteral("EMAIL"), employee.email, m_deps.timers, list);
        cutToContactLength.emplace_back(email, employee.email);
        email->onTap = [this] { UriHelper::mailTo(this, m_args.employee.email, m_deps.launcher); };
        email->onLongPress = [this] { copy(m_args.employee.email, tr("Email copied to clipboard")); };
        m_list->addWidget(tileDivider(list));
        m_list->addWidget(email);
        m_tiles.push_back(email);
    }
    scroll->setWidget(content);
    // The list of pairs is copied into the callback, since it outlives this method. The tiles it
    // points to are inside content and live as long as it does.
    followWindowWidth(content, [cutToContactLength](double width) {
        for (const auto &[tile, value] : cutToContactLength)
            tile->setFullValue(value, styles::getEllipsisContactLength(width));
    });
    return scroll;
}

// On the user's own page a tap does nothing. After a call was placed, the call screen is opened
// only if canPop() is false and an opener was given.
void ContactPageView::callExtension()
{
    const QString number = m_args.employee.extensionNumber;
    if (m_args.isMe || !m_deps.context.placeCall(this, number))
        return;
    if (!m_deps.context.canPop() && m_deps.context.openCallView)
        m_deps.context.openCallView(number);
}

// Stays on the page and confirms with a snack bar instead of opening the call screen. A direction
// of unknown type, or one of the user's own, is not called but can still be copied by a long
// press.
void ContactPageView::callDirection(const contact_book::Contact &contact)
{
    if (contact.type == contact_book::ContactType::unknown || m_args.isMe
        || !m_deps.context.placeCall(this, contact.direction))
        return;
    new SnackBarInfo(this, tr("Calling to") + QLatin1Char(' ') + contact.direction);
}

// Shared by the long presses of all tiles; each passes the text to copy, which may differ from
// what its tile shows, and its own message.
void ContactPageView::copy(const QString &text, const QString &message)
{
    if (m_deps.setClipboard)
        m_deps.setClipboard(text);
    new SnackBarInfo(this, message);
}

} // namespace merrow
