#pragma once

#include <QWidget>

namespace merrow {

class HyperlinkButton;
class UrlLauncher;

// The privacy footer of the sign-in form: a link to the privacy policy on the web site
// (siteUrl + "/privacy-policy/") and the personal-data e-mail address (a mailto link).
class PrivacyPolicy : public QWidget {
    Q_OBJECT
public:
    PrivacyPolicy(const QString &siteUrl, const QString &personalDataEmail, UrlLauncher &launcher,
                  QWidget *parent = nullptr);

    HyperlinkButton *policyLink() const { return m_policy; }
    HyperlinkButton *mailLink() const { return m_mail; }

private:
    HyperlinkButton *m_policy;
    HyperlinkButton *m_mail;
};

} // namespace merrow
