#include "core/translations.h"

#include <QFile>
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
        ASSERT_TRUE(error.isEmpty()) << lang.toStdString() << ": " << error.toStdString();
        for (const QString &text : texts) {
            SCOPED_TRACE(lang.toStdString() + ": " + text.toStdString());
            auto it = table.find(text);
            ASSERT_NE(it, table.end());
            EXPECT_FALSE(it->second.trimmed().isEmpty());
            if (lang != QLatin1String("en")) {
                EXPECT_NE(it->second, text) << "copied English";
            }
            // A text that ends with a blank keeps it (a link follows).
            EXPECT_EQ(text.endsWith(QLatin1Char(' ')), it->second.endsWith(QLatin1Char(' ')));
        }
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
            const qsizetype end = line.indexOf("\": ");
            if (line.startsWith("  \"") && end > 0)
                keys << QString::fromUtf8(line.mid(3, end - 3));
        }
        QStringList sorted = keys;
        std::sort(sorted.begin(), sorted.end(),
                  [](const QString &a, const QString &b) { return a.toStdU32String() < b.toStdU32String(); });
        EXPECT_EQ(keys, sorted) << lang.toStdString();
    }
}
