#include "ui/widgets/page_frames.h"

#include "core/translations.h"
#include "ui/buttons/custom_button.h"
#include "ui/painting/svg_picture.h"
#include "ui/styles.h"
#include "ui/ui_action.h"
#include "ui/widgets/tr_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace merrow {

namespace {
void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    widget->setPalette(p);
}

void whiteBackground(QWidget *widget)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, Qt::white);
    widget->setPalette(p);
    widget->setAutoFillBackground(true);
}

// The title bar: white, with a hairline below.
class TitleBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.fillRect(QRect(0, height() - 1, width(), 1), QColor(0, 0, 0, 20));
    }
};

QScrollArea *configureScroll(QScrollArea *area, QWidget *content)
{
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    whiteBackground(content);
    area->setWidget(content);
    whiteBackground(area->viewport());
    return area;
}
} // namespace

QWidget *pictureWithText(const QString &picturePath, QLabel *text, QWidget *parent)
{
    auto *content = new QWidget(parent);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    layout->addStretch(1);
    auto *picture = SvgPicture::ofWidth(picturePath, 200, content);
    picture->setObjectName(QStringLiteral("picture"));
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    text->setParent(content);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    setTextColor(text, palette::text85);
    layout->addWidget(text);
    layout->addStretch(1);
    return content;
}

SimplePage::SimplePage(QWidget *child, QString title, std::function<void()> returnButtonHandler, QWidget *parent)
    : QWidget(parent), m_body(child)
{
    setObjectName(QStringLiteral("SimplePage"));
    whiteBackground(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new TitleBar(this);
    bar->setObjectName(QStringLiteral("titleBar"));
    bar->setFixedHeight(56);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(returnButtonHandler ? 4 : 16, 0, 8, 0);
    barLayout->setSpacing(4);
    if (returnButtonHandler) {
        m_back = new QToolButton(bar);
        m_back->setObjectName(QStringLiteral("backButton"));
        m_back->setIcon(tintedIcon(QStringLiteral("arrow_back"), Qt::black));
        m_back->setIconSize(QSize(24, 24));
        m_back->setFixedSize(48, 48);
        m_back->setAutoRaise(true);
        m_back->setCursor(Qt::PointingHandCursor);
        m_back->setToolTip(merrow::tr("Back"));
        connect(m_back, &QToolButton::clicked, this, [handler = std::move(returnButtonHandler)] {
            invokeAction("SimplePage:returnButtonHandler", handler);
        });
        barLayout->addWidget(m_back);
    }
    m_title = new TrLabel(std::move(title), bar);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setFont(styles::openSans(20, 400));
    setTextColor(m_title, palette::text75);
    barLayout->addWidget(m_title, 1);
    m_actions = new QWidget(bar);
    m_actions->setObjectName(QStringLiteral("actions"));
    auto *actionsLayout = new QHBoxLayout(m_actions);
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->addWidget(m_actions);
    layout->addWidget(bar);

    if (m_body) {
        m_body->setParent(this);
        m_body->setFont(styles::openSans(16, 400));
        setTextColor(m_body, palette::text75);
        layout->addWidget(m_body, 1);
    } else {
        layout->addStretch(1);
    }
}

EmptyPage::EmptyPage(QString text, QWidget *parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("EmptyPage"));
    m_text = new TrLabel(std::move(text));
    m_text->setObjectName(QStringLiteral("text"));
    followWindowWidth(m_text,
                      [label = m_text](double w) { label->setFont(styles::openSans(styles::getFontSizeMedium(w))); });
    configureScroll(this, pictureWithText(QStringLiteral(":/assets/images/vedaz/Vedaz9.svg"), m_text, nullptr));
}

ErrorPage::ErrorPage(std::function<void()> reload, QWidget *parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("ErrorPage"));
    auto *text = new TrLabel(
        QStringLiteral("An error occurred while retrieving data. Please reload your data using the button below."));
    text->setObjectName(QStringLiteral("text"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    followWindowWidth(text, [text](double w) { text->setFont(styles::openSans(styles::getFontSizeLarge(w))); });
    QWidget *content = pictureWithText(QStringLiteral(":/assets/images/vedaz/vedaz_qa.svg"), text, nullptr);
    auto *button = new PrimaryButton({.text = merrow::tr("Reload"), .onPressed = std::move(reload)}, content);
    button->setObjectName(QStringLiteral("reloadButton"));
    auto *layout = static_cast<QVBoxLayout *>(content->layout());
    layout->insertWidget(layout->count() - 1, button, 0, Qt::AlignHCenter);
    configureScroll(this, content);
}

NoDataView::NoDataView(QString text, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("NoDataView"));
    auto *label = new QLabel;
    label->setObjectName(QStringLiteral("text"));
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    followWindowWidth(label, [label](double w) { label->setFont(styles::roboto(styles::getFontSizeMedium(w))); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pictureWithText(QStringLiteral(":/assets/images/vedaz/vedaz_doesnt_know.svg"), label, this));
}

ComingSoon::ComingSoon(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ComingSoon"));
    auto *label = new TrLabel(QStringLiteral("coming_soon"));
    label->setObjectName(QStringLiteral("text"));
    followWindowWidth(label, [label](double w) { label->setFont(styles::openSans(styles::getFontSizeLarge(w), 600)); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pictureWithText(QStringLiteral(":/assets/images/vedaz/Vedaz9.svg"), label, this));
}

DummyIcon::DummyIcon(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DummyIcon"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(
        new SvgPicture(AppPicture{QStringLiteral(":/assets/images/user/user_2.svg"), QSizeF(20, 20)}, this));
    setFixedSize(20, 20);
}

} // namespace merrow
