/*
 * Turns the text of a KEY=value file into a set of debug switches. ensureInitialized reads the
 * file and passes its text to fromEnvText, or no text when the file can't be opened; fromEnvText
 * parses it with parseDotEnv and looks up the keys it knows. Whatever the file doesn't set keeps
 * the default from the struct.
 */
#include "core/app_debug.h"

#include "core/app_logs.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

namespace merrow {

std::map<QString, QString> parseDotEnv(const QString &text)
{
    // A "#" inside quotes survives because the closing quote follows it: A="x#y" stays whole,
    // while A=1 # note is cut to A=1.
    static const QRegularExpression comment(QStringLiteral("#[^'\"]*$"));
    std::map<QString, QString> values;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line.remove(comment);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        QString key = line.left(eq).trimmed();
        if (key.startsWith(QStringLiteral("export ")))
            key = key.mid(7).trimmed();
        if (key.isEmpty())
            continue;
        QString value = line.mid(eq + 1).trimmed();
        // The size check keeps a value that is one lone quote from being taken for a pair.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        values.emplace(key, value); // the first occurrence wins
    }
    return values;
}

AppDebug AppDebug::fromEnvText(const std::optional<QString> &text)
{
    AppDebug debug;
    if (!text || text->trimmed().isEmpty()) {
        log().d(QStringLiteral("AppDebug: no debug config"));
        return debug;
    }
    const auto values = parseDotEnv(*text);
    auto value = [&](const char *key) -> std::optional<QString> {
        auto it = values.find(QString::fromLatin1(key));
        if (it == values.end())
            return std::nullopt;
        return it->second.toLower();
    };
    // A missing key gives nullopt, which never equals "true", so the switch stays off.
    debug.qelDebug = value("QEL_DEBUG") == QStringLiteral("true");
    if (debug.qelDebug) {
        log().d(QStringLiteral("AppDebug: debug mode ON"));
        // Only the word "false", in any letter case, turns encryption off, and only in debug mode;
        // a missing key or other text leaves it on.
        if (value("LOCAL_STORAGE_ENCRYPTION") == QStringLiteral("false"))
            debug.localStorageEncryption = false;
        debug.debugProxy = value("DEBUG_PROXY");
    }
    // Outside the block above: SIP logs don't depend on QEL_DEBUG.
    debug.sipLogs = value("SIP_LOGS") == QStringLiteral("true");
    return debug;
}

QString AppDebug::defaultPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/debug.env");
}

AppDebug AppDebug::ensureInitialized(const QString &path)
{
    log().d(QStringLiteral("AppDebug:ensureInitialized"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fromEnvText(std::nullopt);
    return fromEnvText(QString::fromUtf8(file.readAll()));
}

nlohmann::ordered_json AppDebug::toJson() const
{
    return {
        {"QEL_DEBUG", qelDebug},
        {"LOCAL_STORAGE_ENCRYPTION", localStorageEncryption},
        {"SIP_LOGS", sipLogs},
        {"DEBUG_PROXY", debugProxy ? nlohmann::ordered_json(debugProxy->toStdString()) : nlohmann::ordered_json()},
    };
}

} // namespace merrow
