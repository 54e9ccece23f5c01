/*
 * Shows a conversation as a scrolling list of bubbles above an input bar. The messages passed to
 * setMessages() arrive newest first; the model turns them round and works out for each row how it
 * joins its neighbours. The delegate turns a row into rectangles in layoutRow(), which measuring,
 * painting and link lookup share so that they agree. Its caches are keyed by row number, so they
 * are emptied before the rows change and when the width does. Sending only calls the onSend
 * callback: the list and the input stay as they are until setMessages() or clearText() is called.
 */
#include "views/messenger/lorvel_chat.h"

#include "core/clock.h"
#include "ui/painting/app_icons.h"
#include "ui/painting/svg_picture.h"
#include "ui/styles.h"
#include "ui/uri_helper.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace merrow {

namespace {

constexpr int kAvatar = 35;
constexpr int kAvatarGap = 10;
constexpr int kBubblePadX = 12;
constexpr int kBubblePadY = 8;
constexpr int kRadius = 18;
constexpr int kScrollButton = 30;
// Distance in pixels from the end of the list. Up to this far the view follows new messages;
// beyond it the scroll button appears instead.
constexpr int kScrollThreshold = 200;
constexpr int kDocumentCache = 400;
constexpr int kExactRows = 60; // the newest rows, measured before the first paint
const QColor kOtherBubble = QColor::fromRgba(0xFFF5F5F5);
const QColor kAvatarColor = QColor::fromRgba(0xFFE0E0E0);

QFont sizedFont(const QFont &base, double pixels)
{
    QFont font = base;
    // Pixel sizes are whole numbers, so the value is rounded to the nearest one: 12.25 gives 12.
    font.setPixelSize(static_cast<int>(pixels + 0.5));
    return font;
}

// A rectangle with rounded corners except those given as square.
QPainterPath bubblePath(const QRectF &r, bool squareTopLeft, bool squareTopRight, bool squareBottomLeft,
                        bool squareBottomRight)
{
    // Half the shorter side is the limit, so two arcs on one side never overlap: a bubble 30
    // pixels high gets a radius of 15, not 18.
    const qreal radius = std::min<qreal>(kRadius, std::min(r.width(), r.height()) / 2);
    auto rad = [radius](bool square) { return square ? 0.0 : radius; };
    const qreal tl = rad(squareTopLeft), tr = rad(squareTopRight), bl = rad(squareBottomLeft),
                br = rad(squareBottomRight);
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    // The path runs clockwise from the top left. Qt counts angles anticlockwise from three
    // o'clock, hence the sweeps of -90. A square corner needs no arc, as the line before it
    // already ends in the corner.
    if (tr > 0)
        path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    if (br > 0)
        path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    if (bl > 0)
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    if (tl > 0)
        path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

// The message list; its top margin keeps a short chat at the bottom.
class ChatListView : public QListView {
public:
    using QAbstractScrollArea::setViewportMargins;
    using QListView::QListView;
};

// A plain text laid out in lines of at most `width`: its size, and drawing it.
struct PlainText {
    QTextLayout layout;
    QSizeF size;
    PlainText(const QString &text, const QFont &font, int width)
    {
        QString shown = text;
        // QTextLayout does not break lines at a newline character, only at the Unicode line
        // separator, so typed line breaks would otherwise be lost.
        shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
        layout.setText(shown);
        layout.setFont(font);
        QTextOption option;
        // A long run without spaces, such as a number or an address, is broken inside the word
        // rather than running out of the bubble.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal y = 0;
        qreal widest = 0;
        // A line gets its width first, since that decides how much text it takes and so its
        // height; y then carries the top of the next line. createLine() returns an invalid line
        // once the text is used up.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
            widest = std::max(widest, line.naturalTextWidth());
        }
        layout.endLayout();
        // Rounded up because layoutRow() casts to int, and cutting off a fraction would make the
        // bubble slightly too small for its text.
        size = QSizeF(std::ceil(widest), std::ceil(y));
    }
};

} // namespace

// ---- input field ----

ChatInputField::ChatInputField(QWidget *parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("chatInput"));
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setInputMethodHints(Qt::ImhNoAutoUppercase);
    document()->setDocumentMargin(2);
    // The vertical size policy is Fixed, so the layout takes the height from sizeHint(). Without
    // this call the field would not grow or shrink while typing.
    connect(this, &QPlainTextEdit::textChanged, this, [this] { updateGeometry(); });
}

int ChatInputField::lineCount() const
{
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const int inBlock = block.layout() ? block.layout()->lineCount() : 0;
        // A paragraph that has no laid out lines yet, or an empty one, still counts as one line.
        // The walk stops at maxLines, so a long pasted text is not counted to its end.
        lines += std::max(1, inBlock);
        if (lines >= maxLines)
            return maxLines;
    }
    return std::clamp(lines, 1, maxLines);
}

QSize ChatInputField::sizeHint() const
{
    const int line = fontMetrics().lineSpacing();
    const QMargins m = contentsMargins();
    // Sized to show whole lines: with a line spacing of 17, three lines and no contents margins
    // this gives 3 * 17 + 2 * 2 + 4 = 59. Beyond maxLines the height stays put and the field
    // scrolls.
    const int height =
        lineCount() * line + 2 * static_cast<int>(document()->documentMargin()) + m.top() + m.bottom() + 4;
    return {200, height};
}

void ChatInputField::keyPressEvent(QKeyEvent *event)
{
    // Enter sends, also with modifiers other than Shift. The event is accepted and kept from the
    // base class, which would add a line break to the text being sent.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !(event->modifiers() & Qt::ShiftModifier)) {
        event->accept();
        Q_EMIT submitted();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & Qt::ShiftModifier)) {
        // Shift+Enter starts a new paragraph, which lineCount() then counts as a further line.
        insertPlainText(QStringLiteral("\n"));
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// ---- model ----

void ChatMessagesModel::setMessages(std::vector<ChatMessage> newestFirst, const ChatUser &currentUser,
                                    const QDateTime &now, const QTimeZone &zone)
{
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(newestFirst.size());
    // Reversed so that row 0 is the oldest message and the last row the newest: the list reads
    // downwards, and d - 1 is the message above.
    for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it) {
        Row row;
        row.message = std::move(*it);
        m_rows.push_back(std::move(row));
    }
    const std::size_t n = m_rows.size();
    for (std::size_t d = 0; d < n; ++d) {
        Row &row = m_rows[d];
        row.own = row.message.user.id == currentUser.id;
        row.html = chatMessageHtml(row.message.text);
        row.hasLinks = row.html.contains(QLatin1String("<a href="));
        // The first row has nothing above it to compare with, so it opens a day in every case. The
        // other rows are compared with the row above in the given time zone.
        const bool separator = d == 0 || chatStartsNewDay(row.message.createdAt, m_rows[d - 1].message.createdAt, zone);
        if (separator)
            row.separator = chatSeparatorText(row.message.createdAt, now, zone);
        // A non-empty separator is the mark for "a new day starts here", tested below and by the
        // delegate. A blank stands in for an empty text so that the mark is not lost.
        if (separator && row.separator.isEmpty())
            row.separator = QStringLiteral(" ");
        // This one ignores day separators and sets the small gap above the row, while joinsAbove
        // also needs the same day. Two messages of one author around midnight therefore have
        // sameAuthorAbove set but joinsAbove not, and the name is shown again if they are not the
        // user's own.
        row.sameAuthorAbove = d > 0 && m_rows[d - 1].message.user.id == row.message.user.id;
        row.showName = !row.own && (!row.sameAuthorAbove || separator);
        row.joinsAbove = row.sameAuthorAbove && !separator;
    }
    // A second pass, because a row needs the separator of the row below it, which the first pass
    // has only set once it is through.
    for (std::size_t d = 0; d < n; ++d) {
        Row &row = m_rows[d];
        const Row *next = d + 1 < n ? &m_rows[d + 1] : nullptr;
        const bool nextSame = next && next->message.user.id == row.message.user.id;
        const bool nextSeparated = next && !next->separator.isEmpty();
        row.joinsBelow = nextSame && !nextSeparated;
        // The avatar stands at the last message of a run. For others a new day ends the run as
        // well, for the user's own messages it does not: two messages around midnight show two
        // avatars for another author but one for the user.
        row.showAvatar = row.own ? !nextSame : (!nextSame || nextSeparated);
    }
    endResetModel();
}

int ChatMessagesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant ChatMessagesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row &row = displayRow(index.row());
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return role == Qt::DisplayRole ? row.message.text : QVariant();
    return {};
}

// ---- delegate ----

ChatMessageDelegate::ChatMessageDelegate(const ChatMessagesModel &model, QObject *parent)
    : QStyledItemDelegate(parent), m_model(model)
{}

void ChatMessageDelegate::setShowAvatars(bool show)
{
    if (show == m_showAvatars)
        return;
    m_showAvatars = show;
    // Avatars change the side margins and so the bubble width, which makes every stored height and
    // document out of date.
    clearCache();
}

void ChatMessageDelegate::clearCache()
{
    m_documents.clear();
    m_heights.clear();
}

int ChatMessageDelegate::bubbleWidth(int rowWidth) const
{
    const int side = m_showAvatars ? kAvatarGap + kAvatar + kAvatarGap : kAvatarGap;
    // With avatars each side keeps 10 + 35 + 10 = 55 pixels, so a row of 400 leaves 290, or the
    // set maximum if that is smaller. Very narrow rows still get 60, which keeps the text width
    // positive.
    return std::max(60, std::min(m_maxBubble, rowWidth - 2 * side));
}

QTextDocument &ChatMessageDelegate::documentFor(int row, int textWidth) const
{
    // One document is kept for each row; asking for another width builds it anew and replaces the
    // old one.
    auto it = m_documents.find(row);
    if (it != m_documents.end() && it->first == textWidth)
        return *it->second;
    // The whole cache goes at once, not just the oldest entries. The cache is what keeps documents
    // alive, so a returned reference should not be held across another call of this method.
    if (m_documents.size() > kDocumentCache)
        m_documents.clear();
    const ChatMessagesModel::Row &data = m_model.displayRow(row);
    auto document = std::make_shared<QTextDocument>();
    document->setDocumentMargin(0);
    document->setDefaultFont(sizedFont(QFont(), 14));
    const QString color = data.own ? QStringLiteral("#ffffff") : QStringLiteral("#000000");
    // The default style sheet applies only to HTML set after it, so it has to come before
    // setHtml().
    document->setDefaultStyleSheet(QStringLiteral("body{color:%1} a{color:%1; text-decoration:underline}").arg(color));
    document->setHtml(QStringLiteral("<body>") + data.html + QStringLiteral("</body>"));
    document->setTextWidth(textWidth);
    // Shrink to the longest line so short messages get short bubbles.
    const qreal ideal = document->idealWidth();
    if (ideal < textWidth)
        document->setTextWidth(std::ceil(ideal));
    // Stored under the width asked for, not the shrunk one. Otherwise a short text would miss the
    // cache at each lookup.
    m_documents.insert(row, {textWidth, document});
    return *document;
}

ChatMessageDelegate::Layout ChatMessageDelegate::layoutRow(int row, int width) const
{
    // Stacks the parts downwards, with y as the next free pixel row: gap, day separator, name,
    // bubble. The rectangles are relative to the row's top left corner, and estimateRow() has to
    // add up the same parts.
    const ChatMessagesModel::Row &data = m_model.displayRow(row);
    Layout layout;
    int y = data.sameAuthorAbove ? 2 : 15;
    const QFontMetrics small(sizedFont(QFont(), 12));
    const QFontMetrics tiny(sizedFont(QFont(), 10));
    if (!data.separator.isEmpty()) {
        layout.separator = QRect(0, y, width, small.height() * 3);
        // QRect::bottom() is the last row inside the rectangle (top + height - 1), so the next
        // part starts one below it.
        y = layout.separator.bottom() + 1;
    }
    const int side = m_showAvatars ? kAvatarGap + kAvatar + kAvatarGap : kAvatarGap;
    if (data.showName) {
        layout.name = QRect(side + 4, y, width - 2 * side, tiny.height() + 2);
        y = layout.name.bottom() + 1;
    }
    const int maxBubble = bubbleWidth(width);
    const int textWidth = maxBubble - 2 * kBubblePadX;
    int textW = 0;
    int textH = 0;
    if (data.hasLinks) {
        // The document was already shrunk to its longest line, so its text width is the real width
        // of the text and not the space on offer.
        QTextDocument &document = documentFor(row, textWidth);
        textW = static_cast<int>(std::ceil(document.textWidth()));
        textH = static_cast<int>(std::ceil(document.size().height()));
    } else if (!data.message.text.isEmpty()) {
        // Most messages have no link: a plain text layout is far cheaper than a document.
        const PlainText plain(data.message.text, sizedFont(QFont(), 14), textWidth);
        textW = static_cast<int>(plain.size.width());
        textH = static_cast<int>(plain.size.height());
    }
    const QString time = chatTimeText(data.message.createdAt, m_zone);
    const int timeW = tiny.horizontalAdvance(time);
    // The time is part of the bubble, so a very short text does not make the bubble narrower than
    // its time.
    const int innerW = std::max(textW, timeW);
    const int bubbleW = innerW + 2 * kBubblePadX;
    // For a text 20 high and a time 12 high this is 20 + 12 + 16 + 2 = 50. With the bubble at 0,
    // the text takes 8 to 27 and the time 29 to 40, leaving 9 pixels below.
    const int bubbleH = textH + tiny.height() + 2 * kBubblePadY + 2;
    // The user's own bubbles end at the right margin, the others begin at the left one. In a row
    // of 400 with avatars, an own bubble 100 wide starts at 400 - 55 - 100 = 245.
    const int x = data.own ? width - side - bubbleW : side;
    layout.bubble = QRect(x, y, bubbleW, bubbleH);
    layout.text = QRect(x + kBubblePadX, y + kBubblePadY, textW, textH);
    layout.time = QRect(x + kBubblePadX, layout.text.bottom() + 2, innerW, tiny.height());
    if (m_showAvatars) {
        // Lines up the avatar's lower edge with the bubble's: for a bubble ending at 49 it covers
        // 15 to 49. Both sides are filled in here and paint() picks one.
        const int avatarTop = layout.bubble.bottom() - kAvatar + 1;
        layout.leftAvatar = QRect(kAvatarGap, avatarTop, kAvatar, kAvatar);
        layout.rightAvatar = QRect(width - kAvatarGap - kAvatar, avatarTop, kAvatar, kAvatar);
    }
    layout.height = layout.bubble.bottom() + 1;
    if (m_showAvatars)
        layout.height = std::max(layout.height, layout.leftAvatar.bottom() + 1);
    return layout;
}

QSize ChatMessageDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // A view that has no width yet is measured as if it were 400 wide. The stored height carries
    // its width, so it is not used again for a different one.
    const int width = option.rect.width() > 0 ? option.rect.width() : 400;
    auto it = m_heights.find(index.row());
    if (it != m_heights.end() && it->width == width)
        return {width, it->height};
    // The newest rows, shown first, are measured; older ones are estimated until they are painted,
    // so a long chat shows without laying out every message first.
    const bool exact = index.row() >= m_model.rowCount() - kExactRows;
    const int height = exact ? layoutRow(index.row(), width).height : estimateRow(index.row(), width);
    m_heights.insert(index.row(), RowHeight{width, height, exact});
    return {width, height};
}

int ChatMessageDelegate::estimateRow(int row, int width) const
{
    const ChatMessagesModel::Row &data = m_model.displayRow(row);
    const QFontMetrics text(sizedFont(QFont(), 14));
    const QFontMetrics small(sizedFont(QFont(), 12));
    const QFontMetrics tiny(sizedFont(QFont(), 10));
    const int textWidth = std::max(1, bubbleWidth(width) - 2 * kBubblePadX);
    // Works from the average character width: a text width of 266 and characters 7 wide give 38 a
    // line, so 100 characters take (100 + 37) / 38 = 3 lines. Each line break adds one more. Both
    // divisors are kept at 1 or more to rule out a division by zero.
    const qsizetype perLine = std::max<qsizetype>(1, textWidth / std::max(1, text.averageCharWidth()));
    const qsizetype lines = data.message.text.isEmpty()
        ? 0
        : (data.message.text.size() + perLine - 1) / perLine + data.message.text.count(u'\n');
    int height = (data.sameAuthorAbove ? 2 : 15) + (data.separator.isEmpty() ? 0 : small.height() * 3)
        + (data.showName ? tiny.height() + 2 : 0) + static_cast<int>(lines) * text.lineSpacing() + tiny.height()
        + 2 * kBubblePadY + 2;
    if (m_showAvatars)
        height = std::max(height, kAvatar + 2);
    return height;
}

void ChatMessageDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const ChatMessagesModel::Row &data = m_model.displayRow(index.row());
    const Layout layout = layoutRow(index.row(), option.rect.width());
    auto cached = m_heights.find(index.row());
    // Exact heights were already measured by sizeHint(), so only estimated rows are corrected
    // here.
    if (cached != m_heights.end() && !cached->exact) {
        // Painted for the first time: its real height replaces the estimate.
        const bool changed = cached->height != layout.height;
        *cached = RowHeight{option.rect.width(), layout.height, true};
        if (changed) {
            // The signal makes the view lay out its rows again, which must not happen in the
            // middle of painting, so it is sent from the event loop. By then the delegate may be
            // gone or the model reset; the guarded pointer and the persistent index notice both,
            // where a plain index could point to another message.
            QPointer<ChatMessageDelegate> self(const_cast<ChatMessageDelegate *>(this));
            const QPersistentModelIndex changedIndex(index);
            QMetaObject::invokeMethod(
                self,
                [self, changedIndex] {
                    if (self && changedIndex.isValid())
                        Q_EMIT self->sizeHintChanged(changedIndex);
                },
                Qt::QueuedConnection);
        }
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // From here on the row-relative rectangles of layoutRow() can be used as they are.
    painter->translate(option.rect.topLeft());
    if (!data.separator.isEmpty()) {
        painter->setFont(sizedFont(option.font, 12));
        painter->setPen(palette::grey);
        painter->drawText(layout.separator, Qt::AlignCenter, data.separator);
    }
    if (data.showName) {
        painter->setFont(sizedFont(option.font, 10));
        painter->setPen(palette::grey);
        painter->drawText(layout.name, Qt::AlignLeft | Qt::AlignBottom, data.message.user.firstName);
    }
    if (m_showAvatars && data.showAvatar) {
        const QRect avatar = data.own ? layout.rightAvatar : layout.leftAvatar;
        painter->setPen(Qt::NoPen);
        painter->setBrush(kAvatarColor);
        painter->drawEllipse(avatar);
        const QString first = data.message.user.firstName.left(1);
        if (first.isEmpty()) {
            // Seven pixels off each side of the 35 pixel circle leave 21, the size of the picture.
            // The device's pixel ratio is passed along so that it is rendered for the screen it is
            // drawn on.
            painter->drawPixmap(avatar.adjusted(7, 7, -7, -7),
                                renderPicture(AppIcons::icon(QStringLiteral("person")), QSize(21, 21), palette::grey,
                                              painter->device()->devicePixelRatioF()));
        } else {
            painter->setPen(Qt::black);
            painter->setFont(sizedFont(option.font, 12.25));
            painter->drawText(avatar, Qt::AlignCenter, first);
        }
    }
    // A message without text gets no bubble and no time, though layoutRow() still reserves their
    // height.
    if (!data.message.text.isEmpty()) {
        const bool own = data.own;
        // Where a bubble joins its neighbour, the corner on the author's side is square: right for
        // the user's own messages, left for the others. A run of messages so reads as one block.
        const QPainterPath path = bubblePath(QRectF(layout.bubble), !own && data.joinsAbove, own && data.joinsAbove,
                                             !own && data.joinsBelow, own && data.joinsBelow);
        painter->setPen(Qt::NoPen);
        painter->setBrush(own ? palette::green : kOtherBubble);
        painter->drawPath(path);
        // Must be the same width as in layoutRow(): another one would break the lines differently
        // from the measured rectangle and rebuild the cached document.
        const int textWidth = bubbleWidth(option.rect.width()) - 2 * kBubblePadX;
        if (data.hasLinks) {
            QTextDocument &document = documentFor(index.row(), textWidth);
            painter->save();
            painter->translate(layout.text.topLeft());
            document.drawContents(painter);
            painter->restore();
        } else {
            // Laid out again at each paint, with the application's default font as in layoutRow()
            // rather than the view's font, so that the drawn lines fit the measured ones.
            const PlainText plain(data.message.text, sizedFont(QFont(), 14), textWidth);
            painter->setPen(own ? Qt::white : Qt::black);
            plain.layout.draw(painter, layout.text.topLeft());
        }
        painter->setFont(sizedFont(option.font, 10));
        painter->setPen(own ? QColor(255, 255, 255, 179) : QColor(0, 0, 0, 138));
        const Qt::Alignment timeAlignment = (own ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        painter->drawText(layout.time, static_cast<int>(timeAlignment.toInt()),
                          chatTimeText(data.message.createdAt, m_zone));
    }
    painter->restore();
}

QString ChatMessageDelegate::linkAt(const QModelIndex &index, const QRect &rect, const QPoint &pos) const
{
    if (!index.isValid())
        return {};
    const ChatMessagesModel::Row &data = m_model.displayRow(index.row());
    // Leaves before any layout work, which matters because this runs at each mouse move over the
    // list.
    if (!data.hasLinks)
        return {};
    const Layout layout = layoutRow(index.row(), rect.width());
    // From viewport to row to text coordinates: for a row at (0, 300) with its text at (22, 10),
    // the position (50, 320) becomes (28, 10). The result is empty where the text has no link.
    const QPoint inText = pos - rect.topLeft() - layout.text.topLeft();
    if (!QRect(QPoint(0, 0), layout.text.size()).contains(inText))
        return {};
    QTextDocument &document = documentFor(index.row(), bubbleWidth(rect.width()) - 2 * kBubblePadX);
    return document.documentLayout()->anchorAt(inText);
}

// ---- the chat view ----

LorvelChat::LorvelChat(ChatUser currentUser, Options options, QWidget *parent)
    : QWidget(parent), m_currentUser(std::move(currentUser)), m_options(std::move(options)), m_model(this)
{
    setObjectName(QStringLiteral("LorvelChat"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_list = new ChatListView(this);
    m_list->setObjectName(QStringLiteral("chatMessages"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setFocusPolicy(Qt::ClickFocus);
    // Without tracking, moves arrive only while a button is held, and the cursor would not change
    // over a link. A scroll area's mouse events go to its viewport, so the tracking and the filter
    // are set there.
    m_list->setMouseTracking(true);
    m_list->viewport()->setMouseTracking(true);
    m_list->viewport()->installEventFilter(this);
    m_delegate = new ChatMessageDelegate(m_model, this);
    m_delegate->setMaxBubbleWidth(m_options.maxBubbleWidth);
    m_delegate->setZone(m_options.zone);
    m_list->setItemDelegate(m_delegate);
    m_list->setModel(&m_model);
    column->addWidget(m_list, 1);

    // Not added to the layout, so it floats above the list; placeScrollButton() keeps it in
    // position.
    m_scrollDown = new QToolButton(this);
    m_scrollDown->setObjectName(QStringLiteral("scrollToBottom"));
    m_scrollDown->setFixedSize(kScrollButton, kScrollButton);
    m_scrollDown->setIcon(tintedIcon(QStringLiteral("expand_more"), palette::green, 18));
    m_scrollDown->setIconSize(QSize(18, 18));
    m_scrollDown->setCursor(Qt::PointingHandCursor);
    m_scrollDown->setStyleSheet(
        QStringLiteral("QToolButton{background:white;border:1px solid #dddddd;border-radius:15px}"));
    m_scrollDown->hide();
    connect(m_scrollDown, &QToolButton::clicked, this, [this] {
        QScrollBar *bar = m_list->verticalScrollBar();
        // No start value is set, so the movement begins wherever the bar stands. The animation
        // deletes itself when it ends.
        auto *animation = new QPropertyAnimation(bar, "value", this);
        animation->setDuration(300);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        animation->setEndValue(bar->maximum());
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateScrollButton(); });
    // New messages or a new height can change the distance to the end without moving the bar, so
    // the range is watched as well as the value.
    connect(m_list->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateScrollButton(); });

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("chatInputBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(6);
    m_leadingSlot = new QWidget(bar);
    auto *leadingLayout = new QHBoxLayout(m_leadingSlot);
    leadingLayout->setContentsMargins(0, 0, 0, 0);
    m_leadingSlot->hide();
    row->addWidget(m_leadingSlot, 0, Qt::AlignBottom);

    auto *field = new QFrame(bar);
    field->setObjectName(QStringLiteral("chatInputFrame"));
    field->setStyleSheet(QStringLiteral("#chatInputFrame{background:#eeeeee;border-radius:16px}"));
    auto *fieldColumn = new QVBoxLayout(field);
    fieldColumn->setContentsMargins(16, 4, 16, 4);
    fieldColumn->setSpacing(0);
    m_label = new QLabel(field);
    m_label->setObjectName(QStringLiteral("chatInputLabel"));
    m_label->setTextFormat(Qt::PlainText);
    QFont labelFont = m_label->font();
    labelFont.setPixelSize(11);
    m_label->setFont(labelFont);
    QPalette labelPalette = m_label->palette();
    labelPalette.setColor(QPalette::WindowText, palette::grey);
    m_label->setPalette(labelPalette);
    m_label->hide();
    fieldColumn->addWidget(m_label);
    m_input = new ChatInputField(field);
    m_input->setStyleSheet(QStringLiteral("QPlainTextEdit{background:transparent}"));
    m_input->setPlaceholderText(m_options.hint.isEmpty() ? tr("Write message") + QStringLiteral(" ...")
                                                         : m_options.hint);
    fieldColumn->addWidget(m_input);
    row->addWidget(field, 1);

    m_send = new QToolButton(bar);
    m_send->setObjectName(QStringLiteral("chatSend"));
    m_send->setIcon(tintedIcon(QStringLiteral("send"), palette::green, 24));
    m_send->setIconSize(QSize(24, 24));
    m_send->setAutoRaise(true);
    m_send->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_send, 0, Qt::AlignBottom);
    column->addWidget(bar);

    connect(m_send, &QToolButton::clicked, this, [this] { send(); });
    connect(m_input, &ChatInputField::submitted, this, [this] { send(); });
    connect(m_input, &QPlainTextEdit::textChanged, this, [this] { updateLabel(); });
    updateLabel();
}

void LorvelChat::setMessages(std::vector<ChatMessage> newestFirst)
{
    QScrollBar *bar = m_list->verticalScrollBar();
    // Read before the model changes, since the reset alters the scroll bar. With a maximum of
    // 1000, a value of 850 is close enough to follow the new messages, while at 700 the reader is
    // left in the older ones. An empty list counts as being at the end.
    const bool atBottom = m_model.rowCount() == 0 || bar->maximum() - bar->value() <= kScrollThreshold;
    const QDateTime now = m_options.clock ? m_options.clock->now() : QDateTime::currentDateTime();
    // Has to come before the new rows: heights and documents are found by row number, and old
    // entries would be taken for different messages.
    m_delegate->clearCache();
    m_model.setMessages(std::move(newestFirst), m_currentUser, now, m_options.zone);
    // Needs the new rows, and changes the height of the viewport, so it stands between the model's
    // change and the scrolling.
    updateTopGap();
    if (atBottom) {
        m_list->scrollToBottom();
        // The rows are laid out on the next pass; stay with the newest message.
        QMetaObject::invokeMethod(
            this, [this] { m_list->scrollToBottom(); }, Qt::QueuedConnection);
    }
}

void LorvelChat::updateTopGap()
{
    // A short chat sits at the bottom, above the input, as a chat grows upwards.
    const int available = m_list->height();
    int content = 0;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, m_list->viewport()->width(), 0);
    // Counts from the newest row and stops once the list is full, so a long chat costs only a few
    // rows. With 600 available and 200 of content, the gap becomes 600 - 200 - 8 = 392; with a
    // full list it is 0.
    for (int row = m_model.rowCount() - 1; row >= 0 && content < available; --row)
        content += m_delegate->sizeHint(option, m_model.index(row)).height();
    const int gap = std::max(0, available - content - 8);
    // The cast relies on the constructor creating m_list as a ChatListView, which makes the
    // protected setViewportMargins() public.
    static_cast<ChatListView *>(m_list)->setViewportMargins(0, gap, 0, 0);
}

void LorvelChat::setCurrentUser(const ChatUser &user)
{
    // Rows already in the list keep their side and colour until the next setMessages(); a message
    // sent from now on carries the new user.
    m_currentUser = user;
}

void LorvelChat::setLeadingControls(QWidget *controls)
{
    // Setting the same widget twice must stop here, or the next step would delete the very widget
    // being set.
    if (m_leading == controls)
        return;
    // The view owns the controls: the previous ones are deleted when replaced, and null removes
    // them and hides the slot.
    delete m_leading;
    m_leading = controls;
    if (controls) {
        controls->setParent(m_leadingSlot);
        m_leadingSlot->layout()->addWidget(controls);
    }
    m_leadingSlot->setVisible(controls != nullptr);
}

void LorvelChat::setShowAvatars(bool show)
{
    m_delegate->setShowAvatars(show);
    // The delegate has dropped its heights, but the view still holds the old row positions until
    // it is told to lay them out again.
    m_list->doItemsLayout();
}

QString LorvelChat::text() const
{
    return m_input->toPlainText();
}

void LorvelChat::setText(const QString &text)
{
    m_input->setPlainText(text);
    // setPlainText() puts the cursor at the start; typing should go on after the text.
    QTextCursor cursor = m_input->textCursor();
    cursor.movePosition(QTextCursor::End);
    m_input->setTextCursor(cursor);
}

void LorvelChat::clearText()
{
    m_input->clear();
}

void LorvelChat::send()
{
    const QString text = m_input->toPlainText();
    // Only a truly empty text is held back; one of blanks is passed on as it is.
    if (text.isEmpty())
        return;
    if (!m_options.onSend)
        return;
    const QDateTime now = m_options.clock ? m_options.clock->nowUtc() : QDateTime::currentDateTimeUtc();
    // The input keeps its text, so nothing typed is lost if sending fails; emptying it is left to
    // the owner through clearText().
    m_options.onSend(ChatMessage{m_currentUser, now, text});
}

void LorvelChat::updateLabel()
{
    const QString text = m_input->toPlainText();
    // The counter needs the option, a hint and some text. As this runs at each change of the text,
    // the label goes away again when the input is emptied.
    const bool counting = m_options.countSmsSegments && !m_options.hint.isEmpty() && !text.isEmpty();
    if (counting)
        m_label->setText(smsCounterLabel(countSms(text)));
    m_label->setVisible(counting);
}

void LorvelChat::updateScrollButton()
{
    QScrollBar *bar = m_list->verticalScrollBar();
    // The counterpart of the test in setMessages(): the button shows just when the view is too far
    // up to follow new messages.
    m_scrollDown->setVisible(bar->maximum() - bar->value() > kScrollThreshold);
    placeScrollButton();
}

void LorvelChat::placeScrollButton()
{
    const QRect area = m_list->geometry();
    // Centred, 10 pixels above the list's lower edge: for a list of 400 by 500 at the origin the
    // button goes to (184, 459). It is raised because it overlaps the list, its sibling.
    m_scrollDown->move(area.center().x() - kScrollButton / 2, area.bottom() - 10 - kScrollButton);
    m_scrollDown->raise();
}

void LorvelChat::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Line breaks depend on the width, so all rows are measured or estimated anew, and the gap is
    // then worked out from the new heights.
    m_delegate->clearCache();
    updateTopGap();
    placeScrollButton();
}

QString LorvelChat::linkAt(const QPoint &viewportPos) const
{
    const QModelIndex index = m_list->indexAt(viewportPos);
    return m_delegate->linkAt(index, m_list->visualRect(index), viewportPos);
}

void LorvelChat::openLink(const QString &link)
{
    // Without a launcher, links are still drawn and still show the hand cursor, but a click on one
    // opens nothing.
    if (!m_options.launcher)
        return;
    UriHelper::launch(this, chatLinkTarget(link), *m_options.launcher);
}

bool LorvelChat::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            m_list->viewport()->setCursor(linkAt(mouse->position().toPoint()).isEmpty() ? Qt::ArrowCursor
                                                                                        : Qt::PointingHandCursor);
        } else if (event->type() == QEvent::MouseButtonPress) {
            m_list->setFocus(Qt::MouseFocusReason); // a tap on the list takes the focus from the input
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton) {
                // Links open on release of the left button, and the event then ends here. Other
                // events, the press included, go on to the list as usual.
                const QString link = linkAt(mouse->position().toPoint());
                if (!link.isEmpty()) {
                    openLink(link);
                    return true;
                }
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace merrow
