#include "ui/widgets/privacy_policy.h"

#include "core/translations.h"
#include "ui/buttons/hyperlink_button.h"
#include "ui/styles.h"
#include "ui/widgets/tr_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace merrow {

PrivacyPolicy::PrivacyPolicy(const QString &siteUrl, const QString &personalDataEmail, UrlLauncher &launcher,
                             QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PrivacyPolicy"));
    const QColor grey = palette::text60;
    QString site = siteUrl;
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    m_policy = new HyperlinkButton({.text = merrow::tr("Privacy Policy"),
                                    .url = site + QStringLiteral("/privacy-policy/"),
                                    .color = palette::green,
                                    .fontSize = 12,
                                    .launcher = launcher},
                                   this);
    m_policy->setObjectName(QStringLiteral("policyLink"));
    m_mail = new HyperlinkButton({.text = personalDataEmail,
                                  .url = QStringLiteral("mailto:") + personalDataEmail,
                                  .color = palette::green,
                                  .fontSize = 12,
                                  .launcher = launcher},
                                 this);
    m_mail->setObjectName(QStringLiteral("mailLink"));

    std::vector<QLabel *> labels;
    auto line = [&](QString english, HyperlinkButton *link) {
        auto *row = new QWidget(this);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addStretch(1);
        auto *label = new TrLabel(std::move(english), row);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, grey);
        label->setPalette(p);
        labels.push_back(label);
        layout->addWidget(label);
        if (link)
            layout->addWidget(link);
        layout->addStretch(1);
        return row;
    };
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // The texts end with a blank before the links.
    layout->addWidget(line(QStringLiteral("According to "), m_policy));
    layout->addWidget(line(QStringLiteral("You can request the removal of personal data"), nullptr));
    layout->addWidget(line(QStringLiteral("by mail "), m_mail));
    followWindowWidth(this, [this, labels](double w) {
        const double size = styles::getFontSizeSmall(w);
        for (QLabel *label : labels)
            label->setFont(styles::roboto(size));
        m_policy->setFontSize(size);
        m_mail->setFontSize(size);
    });
}

} // namespace merrow
