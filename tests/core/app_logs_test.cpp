/*
 * Tests the logger from the format of a line to the file it ends up in. The plain tests call the
 * formatting and redaction functions directly, and the fixture's tests go through log(), one
 * shared logger whose state outlasts a test. Its ensureInitialized must run before anything
 * reaches the file, and its flag decides whether there is a file at all. That call also changes
 * where errors go: before it a logged error reaches the error reporter, after it only the file can
 * get it, while reportUncaught still reports.
 */
#include "core/app_logs.h"
#include "support/recording_reporter.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace merrow;

namespace {

class AppLogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log().resetForTesting();
        // The logger appends to a file it finds, so lines left by an earlier run would upset the
        // line counts.
        QFile::remove(logPath());
    }
    void TearDown() override
    {
        log().resetForTesting();
        // The reporter is a local of the test body and is already destroyed here, so the shared
        // logger must drop its pointer before the next test logs.
        log().setErrorReporter(nullptr);
        QFile::remove(logPath());
    }
    static QString logPath()
    {
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/appLogs.txt";
    }
    static QStringList fileLines()
    {
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Skipping empty parts drops the piece after the last newline, so the list's size is the
        // number of lines with text.
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
};

} // namespace

TEST(LogLineFormat, LabelTimeMessageAndError)
{
    const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
    // The third argument gives the fraction of the second in microseconds. 89000 is a whole number
    // of milliseconds and prints as .089, while 89123 below prints all six digits, .089123, for
    // the same QDateTime.
    EXPECT_EQ(formatLogLine(LogLevel::debug, at, 89000, "SettingsRepository:getSettings", std::nullopt),
              "[D] TIME: 2026-03-04T05:06:07.089 SettingsRepository:getSettings");
    EXPECT_EQ(formatLogLine(LogLevel::error, at, 89123, "X:y", QStringLiteral("boom")),
              "[E] TIME: 2026-03-04T05:06:07.089123 X:y  ERROR: boom");
    // An error whose text is empty still ends the line with the error part.
    EXPECT_EQ(formatLogLine(LogLevel::warning, at, 89000, "X:y", QString()),
              "[W] TIME: 2026-03-04T05:06:07.089 X:y  ERROR: ");
}

TEST(LogLineFormat, LevelLabels)
{
    const std::vector<std::pair<LogLevel, QString>> table = {{LogLevel::verbose, "[V]"}, {LogLevel::debug, "[D]"},
                                                             {LogLevel::info, "[I]"},    {LogLevel::warning, "[W]"},
                                                             {LogLevel::error, "[E]"},   {LogLevel::wtf, "[WTF]"}};
    for (const auto &[level, label] : table)
        EXPECT_EQ(logLevelLabel(level), label);
}

TEST(RedactSecrets, MasksSecretsAndKeepsTheRest)
{
    // Where a masked value ends depends on its surroundings: a JSON string ends at its first
    // unescaped quote, so s3cr\"et goes as a whole, a query value at the ampersand and a header in
    // braces at the comma. Authorization loses its scheme along with the token. A key also matches
    // inside a longer name, as in qelPassword or kongAuthKey.
    const std::vector<std::pair<QString, QString>> table = {
        {R"({"login":"anna","password":"s3cr\"et"})", R"({"login":"anna","password":"***"})"},
        {R"({"qelPassword": "x", "qelSip": "101"})", R"({"qelPassword": "***", "qelSip": "101"})"},
        {R"({"apiToken":"t","kongAuthKey":"k"})", R"({"apiToken":"***","kongAuthKey":"***"})"},
        {"GET /calls/list?from=1&auth-key=abc123&limit=25", "GET /calls/list?from=1&auth-key=***&limit=25"},
        {"apikey=xyz", "apikey=***"},
        {"Authorization: Bearer eyJhbGciOi", "Authorization: ***"},
        {"headers {auth-key: k1, Content-Type: json}", "headers {auth-key: ***, Content-Type: json}"},
        {"nothing secret here", "nothing secret here"},
    };
    for (const auto &[input, expected] : table)
        EXPECT_EQ(redactSecrets(input), expected) << input.toStdString();
}

TEST_F(AppLogsTest, OutsideDebugModeNothingIsWritten)
{
    log().ensureInitialized(false);
    log().d("a");
    log().e("b", "c");
    EXPECT_FALSE(QFile::exists(logPath()));
    EXPECT_FALSE(log().logFilePath().has_value());
}

TEST_F(AppLogsTest, DebugModeCreatesTheFileAndAppendsAcrossStarts)
{
    // Initialising in debug mode writes a line of its own, so the file exists before the first
    // message.
    log().ensureInitialized(true);
    EXPECT_TRUE(QFile::exists(logPath()));
    EXPECT_EQ(log().logFilePath(), logPath());
    log().w("first run", QStringLiteral("oops"));
    // The reset stands for a restart of the program; the second start must add to the file, not
    // empty it.
    log().resetForTesting();
    log().ensureInitialized(true);
    log().d("second run password=hunter2");
    const QStringList lines = fileLines();
    // Two starts with one line each and two messages make four lines. It is an ASSERT because the
    // checks below index into the list.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith("[D] TIME: ") && lines[0].endsWith(" AppLogs:ensureInitialized"));
    EXPECT_TRUE(lines[1].startsWith("[W] TIME: ") && lines[1].endsWith(" first run  ERROR: oops"));
    // The password is masked on the way to the file, without the caller doing anything.
    EXPECT_TRUE(lines[3].endsWith(" second run password=***"));
}

TEST_F(AppLogsTest, LoggedErrorsDoNotReachErrorReportingOnceTheLoggerExists)
{
    test::RecordingReporter reporter;
    log().setErrorReporter(&reporter);
    log().e("before", "early failure");
    EXPECT_EQ(reporter.reports.size(), 1u);
    // Even with the flag false, when no file is written, this call ends the reporting of logged
    // errors.
    log().ensureInitialized(false);
    log().e("after", "later failure");
    EXPECT_EQ(reporter.reports.size(), 1u);
    // An uncaught exception still gets through after initialisation, with the text of what() as
    // its message.
    log().reportUncaught("Label:op", std::make_exception_ptr(std::runtime_error("uncaught")));
    ASSERT_EQ(reporter.reports.size(), 2u);
    EXPECT_EQ(reporter.reports[1].label, "Label:op");
    EXPECT_EQ(reporter.reports[1].message, "uncaught");
}
