/*
 * Checks the bundled translation tables against the texts the program needs. The required texts
 * come from two places: a fixed list for the kit and the debug screen, and a scan of the C++
 * sources joined with the entries of the two menus. Both are looked up, with the text as the key,
 * in the table of each supported language. The order of the keys is checked separately, on the raw
 * lines of the files. The scan reads the sources at run time, so it needs the tree under
 * MERROW_SOURCE_DIR.
 */
#include "bloc/core/core_navigation_menu.h"
#include "bloc/core/core_top_menu.h"
#include "core/translations.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace merrow;

// Every text the kit and the debug screen show is translated in all five tables.
TEST(KitTranslations, EveryTextIsInEveryTable)
{
    const QStringList texts = {
        "According to ",
        "An error occurred while retrieving data. Please reload your data using the button below.",
        "Back",
        "Debug",
        "Dismiss",
        "Log file",
        "Not set",
        "Password is empty",
        "Password too long",
        "Password too short",
        "Privacy Policy",
        "Reload",
        "STUN server is too long",
        "STUN server is too short",
        "STUN server is wrong format",
        "Throw test exception",
        "Username contains invalid characters",
        "Username is empty",
        "Username too long",
        "Username too short",
        "You can request the removal of personal data",
        "by mail ",
        "coming_soon"};
    for (const QString &lang : Translations::supportedLanguages()) {
        QString error;
        const auto table = Translations::readTable(QStringLiteral(":/assets/translations/%1.json").arg(lang), &error);
        // Ends the whole test, as an unreadable table leaves nothing to look up.
        ASSERT_TRUE(error.isEmpty()) << lang.toStdString() << ": " << error.toStdString();
        for (const QString &text : texts) {
            SCOPED_TRACE(lang.toStdString() + ": " + text.toStdString());
            auto it = table.find(text);
            ASSERT_NE(it, table.end());
            EXPECT_FALSE(it->second.trimmed().isEmpty());
            // The English table may repeat its keys; in another language an entry equal to its key
            // counts as untranslated.
            if (lang != QLatin1String("en")) {
                EXPECT_NE(it->second, text) << "copied English";
            }
            // A text that ends with a blank keeps it (a link follows).
            EXPECT_EQ(text.endsWith(QLatin1Char(' ')), it->second.endsWith(QLatin1Char(' ')));
        }
        // This key is not itself a text to show, so its entry must not look like it. at() cannot
        // throw here: the loop has already ended the test if the key is missing.
        EXPECT_EQ(table.at(QStringLiteral("coming_soon")).contains(QLatin1Char('_')), false);
    }
}

TEST(KitTranslations, TablesAreSortedByKey)
{
    for (const QString &lang : Translations::supportedLanguages()) {
        QFile file(QStringLiteral(":/assets/translations/%1.json").arg(lang));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QStringList keys;
        for (const QByteArray &line : file.readAll().split('\n')) {
            // A key starts at index 3, after two blanks and a quote, and ends before the next
            // quote, colon and blank. For the key Back the end is 7, so mid(3, 4) gives Back.
            // Escapes stay undecoded.
            const qsizetype end = line.indexOf("\": ");
            if (line.startsWith("  \"") && end > 0)
                keys << QString::fromUtf8(line.mid(3, end - 3));
        }
        QStringList sorted = keys;
        // Compares whole code points, where QString would compare UTF-16 units: U+1F600 is stored
        // as D83D DE00 and would come before U+FF01, but as a code point it comes after.
        std::sort(sorted.begin(), sorted.end(),
                  [](const QString &a, const QString &b) { return a.toStdU32String() < b.toStdU32String(); });
        EXPECT_EQ(keys, sorted) << lang.toStdString();
    }
}

namespace {

// The English texts the program passes to tr() or to a TrLabel as a literal, read from the
// sources: "tr(" or "TrLabel(", an optional QStringLiteral(, then one or more adjacent string
// literals (their escapes \" \\ \n and \uXXXX decoded).
std::map<QString, QString> textsInSources()
{
    // The word boundary keeps out names that merely end in tr, such as str(. The capture takes the
    // whole run of adjacent literals, which the next pattern splits.
    static const QRegularExpression call(
        QStringLiteral(R"re(\b(?:tr|TrLabel)\(\s*(?:QStringLiteral\(\s*)?((?:"(?:[^"\\\n]|\\.)*"\s*)+))re"));
    static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\\n]|\\.)*)")re"));
    static const QRegularExpression escape(QStringLiteral(R"re(\\(u[0-9a-fA-F]{4}|.))re"));
    std::map<QString, QString> texts; // text -> the first file that shows it
    QDirIterator files(QStringLiteral(MERROW_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString source = QString::fromUtf8(file.readAll());
        for (auto calls = call.globalMatch(source); calls.hasNext();) {
            QString text;
            for (auto parts = literal.globalMatch(calls.next().captured(1)); parts.hasNext();) {
                const QString raw = parts.next().captured(1);
                qsizetype at = 0;
                for (auto escapes = escape.globalMatch(raw); escapes.hasNext();) {
                    const auto e = escapes.next();
                    // Copies what lies between the previous escape and this one. In a\nb the
                    // escape spans 1 to 3, so an a, a line feed and, after the loop, a b are
                    // added.
                    text += raw.mid(at, e.capturedStart() - at);
                    const QString what = e.captured(1);
                    if (what.startsWith(QLatin1Char('u')) && what.size() == 5)
                        text += QChar(char16_t(what.mid(1).toUShort(nullptr, 16)));
                    else
                        text += what == QLatin1String("n") ? QStringLiteral("\n") : what;
                    at = e.capturedEnd();
                }
                text += raw.mid(at);
            }
            // emplace keeps the first file found for a text. sizeof counts the closing null, which
            // here stands for the slash after the directory, so the rest begins with src/.
            texts.emplace(text, path.mid(qsizetype(sizeof(MERROW_SOURCE_DIR))));
        }
    }
    return texts;
}

} // namespace

// Every text the program shows has an entry in every table: the literals given to tr() and
// TrLabel anywhere in the sources, and the texts of the menus' tables.
TEST(Translations, EveryShownTextIsInEveryTable)
{
    std::map<QString, QString> texts = textsInSources();
    // An empty map would let the loops below pass without checking the scanned texts.
    ASSERT_GT(texts.size(), 100u) << "the sources were not found or not read";
    ASSERT_TRUE(texts.count(QStringLiteral("Settings"))) << "the reading of the sources is broken";
    for (const CoreTopMenuItem &item : CoreTopMenu::items(true))
        if (!item.text.isEmpty())
            texts.emplace(item.text, QStringLiteral("the top menu"));
    // emplace leaves the file already noted for a text that the scan has found.
    for (int i = 0; i < CoreNavigationMenu::pageCount; ++i)
        texts.emplace(CoreNavigationMenu::titleOf(i), QStringLiteral("the navigation bar"));
    for (const QString &lang : Translations::supportedLanguages()) {
        QString error;
        const auto table = Translations::readTable(QStringLiteral(":/assets/translations/%1.json").arg(lang), &error);
        ASSERT_TRUE(error.isEmpty()) << lang.toStdString() << ": " << error.toStdString();
        for (const auto &[text, where] : texts) {
            const auto it = table.find(text);
            // EXPECT rather than ASSERT, so that one run names the gaps of all tables.
            EXPECT_TRUE(it != table.end() && !it->second.trimmed().isEmpty())
                << lang.toStdString() << " has no \"" << text.toStdString() << "\" (" << where.toStdString() << ")";
        }
    }
}
