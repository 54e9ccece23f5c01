#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QListView>
#include <QString>

#include <optional>
#include <vector>

namespace merrow {

class UrlLauncher;

// What one row of a list page shows, from left to right: a leading picture (a round avatar with
// initials and an optional presence dot, or a picture of the assets), the title over one or two
// lines of details, and the three-dot menu at the right. Texts are plain text, cut by the caller.
struct ListRow {
    // Leading: initials in a round avatar (with `presence` as its dot), else `picture`.
    QString initials;
    std::optional<QColor> presence;
    QString picture;        // resource path; used when `initials` is empty
    QString pictureTooltip; // shown when pointing at the picture
    int leadingSize = 40;

    QString title;
    QColor titleColor = QColor::fromRgba(0xFF000000);
    // The first detail line: `detail` at the left (with its tooltip), `trailing` in grey at the right.
    QString detail;
    QString detailTooltip;
    QString trailing;
    // A link line (a link picture and green text opening `linkUrl`) above a second detail line.
    QString linkText;
    QString linkUrl;
    QString secondDetail;

    bool operator==(const ListRow &) const = default;
};

// The rows of a list page as a model; replacing them resets the view (rows are painted, not made
// as widgets, so a list of thousands is shown and filtered at once).
class ListRowModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    const ListRow &row(int index) const { return m_rows.at(static_cast<std::size_t>(index)); }
    void setRows(std::vector<ListRow> rows);

private:
    std::vector<ListRow> m_rows;
};

// Where the parts of a row are, within the row's rectangle.
struct ListRowGeometry {
    QRect leading;
    QRect title;
    QRect detail;
    QRect link;
    QRect menu;
    static ListRowGeometry of(const QRect &row, const ListRow &data);
};

// A list page's rows, each followed by a divider. A click on a row's menu emits menuRequested, a
// click on its link opens it (through UriHelper: http and https only), a click elsewhere emits
// rowClicked; pointing at the picture, the first detail line or the link shows its tooltip.
class RowListView : public QListView {
    Q_OBJECT
public:
    RowListView(UrlLauncher *launcher, QWidget *parent = nullptr);
    ListRowModel *rows() const { return m_model; }
    void setRows(std::vector<ListRow> rows) { m_model->setRows(std::move(rows)); }
    int count() const { return m_model->rowCount(); }
    static constexpr int rowHeight = 72;
    // The parts of row `index` in viewport coordinates (empty when out of range).
    ListRowGeometry geometryOf(int index) const;

Q_SIGNALS:
    // `area`: the menu button, in viewport coordinates.
    void menuRequested(int index, QRect area);
    void rowClicked(int index);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    ListRowModel *m_model;
    UrlLauncher *m_launcher;
};

} // namespace merrow
