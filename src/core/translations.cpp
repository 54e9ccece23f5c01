/*
 * Serves interface texts from a JSON table that maps English to the chosen language. setLanguage()
 * picks a supported language, replaces the table and reinstalls the translator; from then on Qt's
 * lookup, which both tr() functions use, reaches translate(). A text the table lacks yields a null
 * string, which makes Qt go on to other translators and finally show the English source.
 */
#include "core/translations.h"

#include "core/app_logs.h"
#include "core/json_read.h"

#include <QCoreApplication>
#include <QFile>

namespace merrow {

const QStringList &Translations::supportedLanguages()
{
    static const QStringList languages = {"en", "ru", "uk", "bg", "pl"};
    return languages;
}

Translations::Translations(QString folder, QObject *parent) : QTranslator(parent), m_folder(std::move(folder))
{}

Translations::~Translations()
{
    if (m_installed)
        QCoreApplication::removeTranslator(this);
}

std::map<QString, QString> Translations::readTable(const QString &path, QString *error)
{
    std::map<QString, QString> table;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return table;
    }
    Json doc;
    try {
        doc = parseJsonText(file.readAll());
    } catch (const JsonTextError &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return table;
    }
    if (!doc.is_object()) {
        if (error)
            *error = QStringLiteral("not a JSON object");
        return table;
    }
    for (const auto &[key, value] : doc.items()) {
        // Entries that are not strings are skipped without setting an error, so their texts count
        // as untranslated.
        if (value.is_string())
            table.emplace(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
    }
    return table;
}

void Translations::setLanguage(const QString &lang)
{
    log().d(QStringLiteral("Translations:setLanguage ") + lang);
    QString chosen = lang;
    if (!supportedLanguages().contains(chosen)) {
        log().w(QStringLiteral("Translations:setLanguage unsupported language ") + lang);
        // With fallback "ru", an unsupported "de" loads ru.json; if the fallback is unsupported
        // too, en.json is loaded.
        chosen = supportedLanguages().contains(m_fallback) ? m_fallback : QStringLiteral("en");
    }
    QString error;
    // A failed read still replaces the old table, with an empty one, and the language changes all
    // the same.
    m_table = readTable(m_folder + QLatin1Char('/') + chosen + QStringLiteral(".json"), &error);
    if (!error.isEmpty())
        log().w(QStringLiteral("Translations:setLanguage cannot read the table of ") + chosen, error);
    m_language = chosen;
    // Re-installing sends LanguageChange, so visible texts are translated again.
    if (m_installed)
        QCoreApplication::removeTranslator(this);
    m_installed = QCoreApplication::installTranslator(this);
}

QString Translations::translate(const char *, const char *sourceText, const char *, int) const
{
    if (!sourceText)
        return {};
    auto it = m_table.find(QString::fromUtf8(sourceText));
    // An empty entry counts as missing: returned as an empty but non-null string, it would pass
    // for a translation and show blank text.
    if (it == m_table.end() || it->second.isEmpty())
        return {};
    return it->second;
}

QString tr(const char *english)
{
    return QCoreApplication::translate("merrow", english);
}

QString tr(const QString &english)
{
    return QCoreApplication::translate("merrow", english.toUtf8().constData());
}

} // namespace merrow
