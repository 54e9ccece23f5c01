#include "views/about/about_view.h"

#include "core/translations.h"
#include "models/helpers/str_helper.h"
#include "ui/buttons/hyperlink_button.h"
#include "ui/notifications/snack_bar.h"
#include "ui/painting/svg_picture.h"
#include "ui/styles.h"
#include "ui/widgets/page_frames.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace merrow {

namespace {

QLabel *aboutLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

constexpr int kTermsLength = 40;

} // namespace

AboutView::AboutView(Params params, QWidget *parent) : QWidget(parent), m_buildName(std::move(params.buildName))
{
    setObjectName(QStringLiteral("AboutView"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 8, 16, 12);
    column->setSpacing(8);

    m_scroll = new QScrollArea(body);
    m_scroll->setObjectName(QStringLiteral("aboutScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    auto *inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(12);
    auto *picture = SvgPicture::ofWidth(QStringLiteral(":/assets/images/vedaz/vedaz2.png"), 200, content);
    picture->setObjectName(QStringLiteral("picture"));
    inner->addWidget(picture, 0, Qt::AlignHCenter);
    auto *product = aboutLabel(content, "product");
    product->setText(QStringLiteral("Quendrova Merrow Desk"));
    inner->addWidget(product);
    m_description = aboutLabel(content, "description");
    inner->addWidget(m_description);
    m_terms = new HyperlinkButton({.text = StrHelper::ellipsis(kTermsLength, tr("Terms of Use")),
                                   .url = params.termsOfUseUrl,
                                   .color = palette::green,
                                   .fontSize = 14,
                                   .launcher = params.launcher},
                                  content);
    m_terms->setObjectName(QStringLiteral("termsLink"));
    inner->addWidget(m_terms, 0, Qt::AlignHCenter);
    inner->addStretch();
    m_scroll->setWidget(content);
    column->addWidget(m_scroll, 1);

    m_build = aboutLabel(body, "buildName");
    m_build->setText(m_buildName);
    m_build->setCursor(Qt::PointingHandCursor);
    m_build->setToolTip(m_buildName);
    m_build->installEventFilter(this);
    column->addWidget(m_build);
    m_rights = aboutLabel(body, "rights");
    column->addWidget(m_rights);

    followWindowWidth(this, [this, product](double w) {
        product->setFont(styles::roboto(styles::getFontSizeExtraLarge(w), 500));
        m_description->setFont(styles::roboto(styles::getFontSizeMedium(w)));
        m_terms->setFontSize(styles::getFontSizeMedium(w));
        m_build->setFont(styles::roboto(styles::getFontSizeSmall(w)));
        m_rights->setFont(styles::roboto(styles::getFontSizeSmall(w)));
    });

    m_page = new SimplePage(body, QStringLiteral("About"), std::move(params.onBack), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);
    retranslate();
}

void AboutView::retranslate()
{
    m_description->setText(
        tr("Communicate with users through the channel that suits them best: by phone or in messengers. All calls and "
           "messages are routed to a single interface. Get valuable customer insights. Save about 5 hours of working "
           "time per month per manager."));
    m_rights->setText(QStringLiteral("© 2025 Quendrova. ") + tr("All rights reserved."));
}

void AboutView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

bool AboutView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_build && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        copyBuildName();
    return QWidget::eventFilter(watched, event);
}

void AboutView::copyBuildName()
{
    QApplication::clipboard()->setText(m_buildName);
    QPointer<QWidget> context(this);
    QTimer::singleShot(0, this, [context] {
        if (context)
            new SnackBarInfo(context, tr("Version copied to clipboard"));
    });
}

} // namespace merrow
