#include "ui/widgets/two_columns.h"

#include "ui/styles.h"
#include "ui/widgets/tr_label.h"
#include "ui/widgets/wrapping_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace merrow {

namespace {
class Card : public QWidget {
public:
    Card(const QString &label, const QString &value, QWidget *parent)
        : QWidget(parent), m_color(styles::getTessarinColor(label))
    {
        setObjectName(QStringLiteral("card"));
        setProperty("label", label);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(10, 8, 10, 8);
        layout->setSpacing(2);
        auto *title = new TrLabel(label, this);
        title->setObjectName(QStringLiteral("label"));
        title->setWordWrap(true);
        auto *text = new QLabel(this);
        text->setObjectName(QStringLiteral("value"));
        // A referrer or a tag is often one long address: it wraps anywhere rather than widen the card.
        setWrappingText(text, value);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        for (QLabel *l : {static_cast<QLabel *>(title), text}) {
            QPalette p = l->palette();
            p.setColor(QPalette::WindowText, palette::text85);
            l->setPalette(p);
        }
        followWindowWidth(this, [title, text](double w) {
            title->setFont(styles::roboto(styles::getFontSizeSmall(w), 400, 0.44));
            text->setFont(styles::roboto(styles::getFontSizeLarge(w), 600));
        });
        layout->addWidget(title);
        layout->addWidget(text);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 5, 5);
        painter.fillPath(path, m_color);
    }

private:
    QColor m_color;
};

QWidget *column(const TwoColumns::Entries &entries, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (const auto &[label, value] : entries)
        layout->addWidget(new Card(label, value, widget));
    layout->addStretch(1);
    return widget;
}
} // namespace

TwoColumns::TwoColumns(Entries left, Entries right, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TwoColumns"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_left = column(left, this);
    m_left->setObjectName(QStringLiteral("left"));
    m_right = column(right, this);
    m_right->setObjectName(QStringLiteral("right"));
    layout->addWidget(m_left, 1);
    layout->addWidget(m_right, 1);
}

} // namespace merrow
