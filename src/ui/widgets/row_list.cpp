#include "ui/widgets/row_list.h"

#include "ui/painting/app_icons.h"
#include "ui/painting/svg_picture.h"
#include "ui/styles.h"
#include "ui/uri_helper.h"
#include "ui/widgets/wrapping_text.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace merrow {

namespace {

constexpr int kSide = 16;
constexpr int kGap = 16;
constexpr int kMenuWidth = 40;
constexpr int kLinkIcon = 16;
const QColor kDivider = QColor(0, 0, 0, 31);
const QColor kAvatar = QColor::fromRgba(0xFFC1E4C2);

int lineHeight(const QFont &font)
{
    return QFontMetrics(font).height();
}

QFont titleFont()
{
    return styles::roboto(16);
}
QFont detailFont()
{
    return styles::roboto(13);
}

void paintRow(QPainter &painter, const QRect &rect, const ListRow &row, bool hovered)
{
    const ListRowGeometry g = ListRowGeometry::of(rect, row);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (hovered)
        painter.fillRect(rect, QColor(0, 0, 0, 8));

    if (!row.initials.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kAvatar);
        painter.drawEllipse(g.leading);
        QFont font = styles::roboto(row.leadingSize * 0.4, 500);
        painter.setFont(font);
        painter.setPen(palette::dark);
        painter.drawText(g.leading, Qt::AlignCenter, row.initials);
        if (row.presence) {
            const QRect dot(g.leading.right() - 11, g.leading.bottom() - 11, 12, 12);
            painter.setPen(QPen(Qt::white, 1.5));
            painter.setBrush(*row.presence);
            painter.drawEllipse(dot);
        }
    } else if (!row.picture.isEmpty()) {
        const QPixmap pixmap = renderPicture(row.picture, g.leading.size(), std::nullopt, painter.device()->devicePixelRatioF());
        painter.drawPixmap(g.leading.topLeft(), pixmap);
    }

    painter.setFont(titleFont());
    painter.setPen(row.titleColor);
    painter.drawText(g.title, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(titleFont()).elidedText(row.title, Qt::ElideRight, g.title.width()));

    painter.setFont(detailFont());
    const QFontMetrics details(detailFont());
    if (!row.trailing.isEmpty()) {
        painter.setPen(palette::grey);
        painter.drawText(g.detail, Qt::AlignRight | Qt::AlignVCenter, row.trailing);
    }
    if (!row.detail.isEmpty()) {
        painter.setPen(palette::text75);
        const int room = g.detail.width() - (row.trailing.isEmpty() ? 0 : details.horizontalAdvance(row.trailing) + 8);
        painter.drawText(QRect(g.detail.left(), g.detail.top(), std::max(room, 0), g.detail.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, details.elidedText(row.detail, Qt::ElideRight, room));
    }
    if (!row.linkText.isEmpty()) {
        const QRect icon(g.link.left(), g.link.center().y() - kLinkIcon / 2, kLinkIcon, kLinkIcon);
        painter.drawPixmap(icon.topLeft(), renderPicture(AppIcons::imagePath(QStringLiteral("link")), icon.size(),
                                                         std::nullopt, painter.device()->devicePixelRatioF()));
        QFont link = detailFont();
        link.setUnderline(true);
        painter.setFont(link);
        painter.setPen(palette::green);
        const QRect text = g.link.adjusted(kLinkIcon + 4, 0, 0, 0);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(link).elidedText(row.linkText, Qt::ElideRight, text.width()));
        painter.setFont(detailFont());
        painter.setPen(palette::text75);
        const QRect second(g.link.left(), g.link.bottom() + 1, g.detail.width(), lineHeight(detailFont()));
        painter.drawText(second, Qt::AlignLeft | Qt::AlignVCenter, row.secondDetail);
    }

    const QPixmap dots = renderPicture(AppIcons::icon(QStringLiteral("more_vert")), QSize(24, 24), palette::grey,
                                       painter.device()->devicePixelRatioF());
    painter.drawPixmap(g.menu.center() - QPoint(12, 12), dots);

    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), kDivider);
    painter.restore();
}

class RowDelegate : public QStyledItemDelegate {
public:
    RowDelegate(ListRowModel *model, QObject *parent) : QStyledItemDelegate(parent), m_model(model) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        paintRow(*painter, option.rect, m_model->row(index.row()), option.state & QStyle::State_MouseOver);
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return QSize(0, RowListView::rowHeight);
    }

private:
    ListRowModel *m_model;
};

} // namespace

int ListRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant ListRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return row(index.row()).title;
    return {};
}

void ListRowModel::setRows(std::vector<ListRow> rows)
{
    if (rows == m_rows)
        return; // the same rows: nothing is laid out or painted again
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

ListRowGeometry ListRowGeometry::of(const QRect &row, const ListRow &data)
{
    ListRowGeometry g;
    const int size = data.leadingSize;
    g.leading = QRect(row.left() + kSide, row.top() + (row.height() - size) / 2, size, size);
    g.menu = QRect(row.right() - kMenuWidth - 4, row.top(), kMenuWidth, row.height());
    const int textLeft = g.leading.right() + 1 + kGap;
    const int textWidth = std::max(g.menu.left() - textLeft - 4, 0);
    const int title = lineHeight(titleFont());
    const int detail = lineHeight(detailFont());
    const int lines = data.linkText.isEmpty() ? 1 : 2;
    const int total = title + 4 + lines * detail;
    int top = row.top() + (row.height() - total) / 2;
    g.title = QRect(textLeft, top, textWidth, title);
    top += title + 4;
    if (data.linkText.isEmpty()) {
        g.detail = QRect(textLeft, top, textWidth, detail);
    } else {
        const int linkWidth = kLinkIcon + 4 + QFontMetrics(detailFont()).horizontalAdvance(data.linkText) + 4;
        g.link = QRect(textLeft, top, std::min(linkWidth, textWidth), detail);
        g.detail = QRect(textLeft, top, textWidth, 0);
    }
    return g;
}

RowListView::RowListView(UrlLauncher *launcher, QWidget *parent)
    : QListView(parent), m_model(new ListRowModel(this)), m_launcher(launcher)
{
    setObjectName(QStringLiteral("rowList"));
    setModel(m_model);
    setItemDelegate(new RowDelegate(m_model, this));
    setUniformItemSizes(true);
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAttribute(Qt::WA_Hover);
}

ListRowGeometry RowListView::geometryOf(int index) const
{
    if (index < 0 || index >= count())
        return {};
    return ListRowGeometry::of(visualRect(m_model->index(index)), m_model->row(index));
}

void RowListView::mouseReleaseEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !index.isValid()) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    const ListRow &row = m_model->row(index.row());
    const ListRowGeometry g = geometryOf(index.row());
    const QPoint at = event->position().toPoint();
    if (g.menu.contains(at)) {
        Q_EMIT menuRequested(index.row(), g.menu);
    } else if (!row.linkText.isEmpty() && g.link.contains(at)) {
        if (m_launcher)
            UriHelper::launch(this, row.linkUrl, *m_launcher);
    } else {
        Q_EMIT rowClicked(index.row());
    }
    event->accept();
}

bool RowListView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        QString tip;
        if (index.isValid()) {
            const ListRow &row = m_model->row(index.row());
            const ListRowGeometry g = geometryOf(index.row());
            if (g.leading.contains(help->pos()))
                tip = row.pictureTooltip;
            else if (g.detail.contains(help->pos()))
                tip = row.detailTooltip;
            else if (!row.linkText.isEmpty() && g.link.contains(help->pos()))
                tip = row.linkUrl;
        }
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), plainToolTip(tip), viewport());
        return true;
    }
    return QListView::viewportEvent(event);
}

} // namespace merrow
