#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;

namespace merrow {

class HyperlinkButton;
class SimplePage;
class UrlLauncher;

// The About page over the main page: the product, the terms-of-use link, the full build name (a
// click copies it) and the rights notice. Its back arrow closes it and then asks for a version
// check (`onBack` does both, in that order).
class AboutView : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString buildName;
        QString termsOfUseUrl;
        UrlLauncher &launcher;
        std::function<void()> onBack;
    };
    static QString routeName() { return QStringLiteral("AboutView"); }

    explicit AboutView(Params params, QWidget *parent = nullptr);

    SimplePage *page() const { return m_page; }
    HyperlinkButton *termsLink() const { return m_terms; }
    QLabel *buildLabel() const { return m_build; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void copyBuildName();
    void retranslate();

    QString m_buildName;
    SimplePage *m_page;
    QScrollArea *m_scroll;
    QLabel *m_description;
    HyperlinkButton *m_terms;
    QLabel *m_build;
    QLabel *m_rights;
};

} // namespace merrow
