#pragma once

#include <QString>
#include <QStringList>
#include <QTranslator>

#include <map>
#include <memory>

namespace merrow {

// Texts shown to the manager are written in English and looked up in the JSON table of the
// current language ("assets/translations/<lang>.json", keyed by the English text).
// Installed as a Qt translator, so tr() in any class and merrow::tr() both go through it, and
// switching the language sends QEvent::LanguageChange to every widget.
class Translations : public QTranslator {
    Q_OBJECT
public:
    static const QStringList &supportedLanguages(); // "en", "ru", "uk", "bg", "pl"

    explicit Translations(QString folder = QStringLiteral(":/assets/translations"), QObject *parent = nullptr);
    ~Translations() override;

    // Loads the table of `lang` (falling back to the fallback language, then English) and installs
    // this translator. Unknown languages are logged and fall back.
    void setLanguage(const QString &lang);
    void setFallbackLanguage(const QString &lang) { m_fallback = lang; }
    QString language() const { return m_language; }

    // A table's entries (tests compare the tables).
    static std::map<QString, QString> readTable(const QString &path, QString *error = nullptr);

    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;

private:
    QString m_folder;
    QString m_language;
    QString m_fallback = QStringLiteral("en");
    std::map<QString, QString> m_table;
    bool m_installed = false;
};

// The translation of an English text in the current language.
QString tr(const char *english);
QString tr(const QString &english);

} // namespace merrow
