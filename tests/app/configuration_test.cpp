/*
 * Checks what the application is configured from and the services around it: stage settings in
 * JSON, translation tables, the service registry and the error reporter. The stage tests fix one
 * rule: production values apply only if no stage file is named and none lies at the default path,
 * while a broken or missing named file refuses to start. They share $MERROW_STAGE_FILE and the
 * file at ProdStage::stageFilePath(), which they overwrite and delete, so they must not run at the
 * same time on the same path. The reporter test talks to a TCP server on the local machine.
 */
#include "app/app_services.h"
#include "core/app_urls.h"
#include "core/translations.h"
#include "platform/http_error_reporter.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <variant>

using namespace merrow;

TEST(StageFile, OverridesOnlyWhatItNames)
{
    const StageValues values = ProdStage::applyOverrides(
        StageValues{},
        R"({"apiBaseUrl":"https://127.0.0.1:8443","wssNotificationPort":9443,"extraCaCertificates":["/tmp/ca.pem"],)"
        R"("sipPort":15071,"sipDomain":"demo.test","iceLoopbackCandidates":true,"publicStunServers":[]})");
    EXPECT_EQ(values.apiBaseUrl, "https://127.0.0.1:8443");
    EXPECT_EQ(values.sipPort, 15071);
    EXPECT_EQ(values.sipDomain, "demo.test");
    EXPECT_TRUE(values.iceLoopbackCandidates);
    // An empty list counts as an override: the key is present, so no default servers are filled
    // in.
    EXPECT_TRUE(values.publicStunServers.isEmpty());
    // Compared with a fresh StageValues, so that a changed default needs no change here.
    EXPECT_EQ(values.serviceStunServer, StageValues{}.serviceStunServer);
    EXPECT_EQ(values.wssNotificationPort, 9443);
    EXPECT_EQ(values.extraCaCertificates, QStringList({"/tmp/ca.pem"}));
    EXPECT_EQ(values.siteUrl, StageValues{}.siteUrl);
    EXPECT_EQ(values.wssHost, StageValues{}.wssHost);
}

namespace {

// Sets or clears $MERROW_STAGE_FILE for one test.
class StageFileVariable {
public:
    // An empty path means that the variable is unset. The old state is read in the initialisers,
    // before the body changes the variable.
    explicit StageFileVariable(const QString &path)
        : m_had(qEnvironmentVariableIsSet("MERROW_STAGE_FILE")), m_old(qgetenv("MERROW_STAGE_FILE"))
    {
        if (path.isEmpty())
            qunsetenv("MERROW_STAGE_FILE");
        else
            qputenv("MERROW_STAGE_FILE", QFile::encodeName(path));
    }
    // Runs also when an ASSERT leaves the test early, so the next test finds the environment as it
    // was.
    ~StageFileVariable()
    {
        if (m_had)
            qputenv("MERROW_STAGE_FILE", m_old);
        else
            qunsetenv("MERROW_STAGE_FILE");
    }

private:
    // Kept apart from the value, because qgetenv() gives an empty array both for an unset variable
    // and for one set to nothing.
    bool m_had;
    QByteArray m_old;
};

// The folder of the default stage file may not exist yet, so it is created first. The file is
// closed when the function returns, which puts the text on disk before the caller loads it. A
// failed ASSERT here leaves only this helper, not the test that called it.
void writeText(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// What ProdStage::load() made of the stage files: the stage, or the text of the refusal.
std::variant<StageValues, std::string> loaded()
{
    // Only StageFileError is turned into text; another exception passes through and fails the
    // test.
    try {
        return ProdStage::load().values();
    } catch (const StageFileError &error) {
        return std::string(error.what());
    }
}

} // namespace

TEST(StageFile, AMissingStageFileGivesProductionOnlyWhenNoneWasNamed)
{
    QTemporaryDir dir;
    // With the variable unset, load() looks at the default path, so a file left there would be
    // read in place of the production values.
    QFile::remove(ProdStage::stageFilePath());
    {
        // The braces in QString{} matter: with parentheses the line would declare a function. The
        // block restores the variable before the next guard is made.
        StageFileVariable none(QString{});
        EXPECT_EQ(loaded(), (std::variant<StageValues, std::string>(StageValues{})));
    }
    const QString absent = dir.filePath("absent.json");
    StageFileVariable named(absent);
    const auto result = loaded();
    // A named file that is absent must not fall back to the defaults, or a mistyped path would
    // connect to production unnoticed.
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << "started against production";
    EXPECT_NE(std::get<std::string>(result).find(absent.toStdString()), std::string::npos);
    EXPECT_NE(std::get<std::string>(result).find("does not exist"), std::string::npos);
}

TEST(StageFile, ABrokenStageFileRefusesToStartWhetherNamedOrDefault)
{
    // The brackets are balanced and the text is valid JSON, so only the depth limit can refuse it.
    std::string deep = "{\"apiBaseUrl\":\"https://127.0.0.1\",\"extra\":";
    deep += std::string(100000, '[') + std::string(100000, ']') + "}";
    // 4294967297 is 2^32 + 1 and would turn into 1 if it were cut to 32 bits, so the port is
    // refused instead. 1e999 lies beyond the range of a double and already fails in the parser. No
    // value is converted to fit: the text "9443" is not taken for a port, and null is not taken as
    // absent. When several keys are wrong, one message lists them all.
    const struct {
        const char *name;
        QByteArray text;
        const char *reason;
    } cases[] = {
        {"not json", "{ \"apiBaseUrl\": ", "not valid JSON"},
        {"empty", "", "not valid JSON"},
        {"number beyond a double", R"({"wssMessengerPort":1e999})", "not valid JSON"},
        {"a list", R"(["https://127.0.0.1"])", "not a JSON object"},
        {"text for a port", R"({"apiBaseUrl":"https://127.0.0.1","wssNotificationPort":"9443"})",
         "wrong type for wssNotificationPort"},
        {"port that does not fit", R"({"wssMessengerPort":4294967297})", "wrong type for wssMessengerPort"},
        {"fractional port", R"({"wssMessengerPort":443.5})", "wrong type for wssMessengerPort"},
        {"number for an address", R"({"siteUrl":5,"sipRealm":null})", "wrong type for siteUrl, sipRealm"},
        {"list with a number", R"({"publicStunServers":["127.0.0.1:3478",7]})", "wrong type for publicStunServers"},
        {"text for a switch", R"({"iceLoopbackCandidates":"yes"})", "wrong type for iceLoopbackCandidates"},
        {"nested 100000 deep", QByteArray::fromStdString(deep), "deeper than 64"},
    };
    QTemporaryDir dir;
    const QString named = dir.filePath("stage.json");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each text is tried at the named path and at the default one. For the default path the
        // variable is unset, as load() looks there only when no file is named.
        for (const QString &path : {named, ProdStage::stageFilePath()}) {
            writeText(path, c.text);
            StageFileVariable variable(path == named ? named : QString{});
            const auto result = loaded();
            ASSERT_TRUE(std::holds_alternative<std::string>(result)) << "started against production";
            const std::string &reason = std::get<std::string>(result);
            // The refusal has to name the file as well as the reason, since either of two paths
            // may be at fault.
            EXPECT_NE(reason.find(path.toStdString()), std::string::npos) << reason;
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
            // Removed at once, or later tests that leave the variable unset would read the broken
            // file at the default path.
            QFile::remove(path);
        }
    }

    // A path that can't be read as a file.
    StageFileVariable folder(dir.path());
    // The folder exists, so the refusal speaks of reading it and not of a missing file.
    const auto result = loaded();
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    EXPECT_NE(std::get<std::string>(result).find("cannot read the stage file"), std::string::npos);
}

TEST(StageFile, AGoodNamedStageFileIsUsed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("stage.json");
    writeText(path, R"({"apiBaseUrl":"https://127.0.0.1:8443","wssNotificationPort":9443})");
    StageFileVariable variable(path);
    // Goes through load() and not applyOverrides(), so finding the file, reading it and applying
    // its values are covered together.
    const ProdStage stage = ProdStage::load();
    EXPECT_EQ(stage.apiBaseUrl(), "https://127.0.0.1:8443");
    EXPECT_EQ(stage.values().wssNotificationPort, 9443);
}

TEST(StageFile, AddressesDerivedFromTheSite)
{
    const ProdStage stage(StageValues{});
    EXPECT_EQ(stage.supportChatUrl(), stage.siteUrl() + "#chat_link");
    EXPECT_EQ(stage.downloadUrl(), stage.siteUrl() + "/download/");
    EXPECT_EQ(stage.termsOfUseUrl(), stage.siteUrl() + "/terms-of-use/");
    AppUrls urls;
    // Without a stage set, asking for it is a programming error and throws, so no default address
    // can slip out.
    EXPECT_THROW(urls.stage(), std::logic_error);
}

TEST(TranslationTables, EveryLanguageHasEveryTextTranslated)
{
    // The ":/" path reads the tables built into the program as Qt resources. English is the
    // reference, and an empty reference would let the loop below pass without checking anything.
    const auto english = Translations::readTable(":/assets/translations/en.json");
    ASSERT_FALSE(english.empty());
    for (const QString &lang : Translations::supportedLanguages()) {
        QString error;
        const auto table = Translations::readTable(":/assets/translations/" + lang + ".json", &error);
        EXPECT_TRUE(error.isEmpty()) << lang.toStdString() << ": " << error.toStdString();
        for (const auto &[key, value] : english) {
            auto it = table.find(key);
            ASSERT_NE(it, table.end()) << lang.toStdString() << " lacks \"" << key.toStdString() << "\"";
            EXPECT_FALSE(it->second.isEmpty()) << lang.toStdString() << ": " << key.toStdString();
        }
        // Every English key was found above, so a larger size can only come from extra keys: with
        // 3 English keys all found, a table of 4 holds one that English lacks.
        EXPECT_EQ(table.size(), english.size()) << lang.toStdString() << " has texts English lacks";
    }
}

namespace {
// A label that translates its text again whenever the language changes.
class TranslatedLabel : public QLabel {
public:
    // Keeps the English key rather than the shown text, since the next translation needs the key
    // again. Only the pointer is stored, so the text must outlive the label, as a literal does.
    // The merrow:: prefix is needed because plain tr would find the one inherited from QObject.
    explicit TranslatedLabel(const char *english) : m_english(english) { setText(merrow::tr(m_english)); }
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange)
            setText(merrow::tr(m_english));
        QLabel::changeEvent(event);
    }

private:
    const char *m_english;
};
} // namespace

TEST(Translations, SwitchingTheLanguageTranslatesVisibleTexts)
{
    Translations translations;
    translations.setLanguage("en");
    TranslatedLabel label("support.");
    EXPECT_EQ(label.text(), "support.");
    translations.setLanguage("pl");
    // The label learns of the change through an event that may still be queued, so the queue is
    // run before its text is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(label.text(), QString::fromUtf8("pomocą techniczną."));
    translations.setLanguage("xx"); // unknown: the fallback language
    EXPECT_EQ(translations.language(), "en");
    // A text with no entry is returned unchanged.
    EXPECT_EQ(merrow::tr("A text nobody translated"), "A text nobody translated");
}

TEST(AppServicesRegistry, CreatesOnFirstLookupOnceAndDestroysNewestFirst)
{
    // Static because the member functions of a local class can't use the automatic variables of
    // the enclosing function. It is cleared because it keeps its contents when the test is
    // repeated in one process.
    static QStringList events;
    events.clear();
    struct First {
        First() { events << "make first"; }
        ~First() { events << "drop first"; }
    };
    struct Second {
        First &first;
        explicit Second(First &f) : first(f) { events << "make second"; }
        ~Second() { events << "drop second"; }
    };
    {
        AppServices services;
        services.provide<First>([](AppServices &) { return std::make_unique<First>(); });
        // The factory gets its dependency from the registry, so asking for Second alone creates
        // First on the way, before Second is finished.
        services.provide<Second>([](AppServices &s) { return std::make_unique<Second>(s.get<First>()); });
        // Registering a factory creates nothing.
        EXPECT_FALSE(services.isCreated<First>());
        Second &second = services.get<Second>();
        EXPECT_EQ(&second, &services.get<Second>());
        EXPECT_EQ(&second.first, &services.get<First>());
        EXPECT_THROW(services.get<int>(), std::logic_error);
    }
    // Second holds a reference to First, so First has to be destroyed last. The block above ends
    // the registry's life before the events are compared.
    EXPECT_EQ(events, QStringList({"make first", "make second", "drop second", "drop first"}));
}

TEST(ErrorReporting, DsnTable)
{
    // The user part of the address is the public key and the last path segment is the project.
    // Segments before it are kept as a prefix, so "/sub/7" becomes "/sub/api/7/store/".
    const auto dsn = HttpErrorReporter::parseDsn("https://abc123@errors.example.com/42");
    ASSERT_TRUE(dsn);
    EXPECT_EQ(dsn->storeUrl.toString(), "https://errors.example.com/api/42/store/");
    EXPECT_EQ(dsn->publicKey, "abc123");
    const auto withPort = HttpErrorReporter::parseDsn("http://k@127.0.0.1:9000/sub/7");
    ASSERT_TRUE(withPort);
    EXPECT_EQ(withPort->storeUrl.toString(), "http://127.0.0.1:9000/sub/api/7/store/");
    // Refused in turn: an empty text, one that is no URL, a missing key, a scheme other than http
    // and https, and a missing project.
    for (const char *bad : {"", "not a url", "https://errors.example.com/42", "ftp://k@host/1", "https://k@host/"})
        EXPECT_FALSE(HttpErrorReporter::parseDsn(bad)) << bad;
}

TEST(ErrorReporting, PostsTheEventWithUserContextsAndStack)
{
    QTcpServer server;
    // Listens on a port the system picks, which is then put into the DSN, so the test depends on
    // no fixed port.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QByteArray received;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, [&, socket] {
            received += socket->readAll();
            // A request may arrive in several reads, so the answer waits for the blank line that
            // ends the headers and for the closing brace of the JSON body.
            if (received.contains("\r\n\r\n") && received.endsWith("}")) {
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
                socket->disconnectFromHost();
            }
        });
    });
    const auto dsn = HttpErrorReporter::parseDsn(QString("http://pub@127.0.0.1:%1/5").arg(server.serverPort()));
    ASSERT_TRUE(dsn);
    HttpErrorReporter reporter(*dsn, "linux merrow-desk 1.0.0 main abc", 1.0);
    reporter.setUser(ErrorReportUser{"77", "anna", "101"});
    reporter.setContext("version", {{"name", "merrow-desk"}});
    reporter.capture(ErrorReport{"std::runtime_error", "boom", {"inner()", "outer()"}, "CoreBloc:_onX"});
    // The server lives in this thread and answers only while events are processed, so this call
    // has to keep them running until the report is delivered, for at most ten seconds.
    reporter.flush(std::chrono::seconds(10));
    ASSERT_TRUE(received.startsWith("POST /api/5/store/ HTTP/1.1")) << received.left(80).toStdString();
    EXPECT_TRUE(received.contains("sentry_key=pub"));
    // The 4 skips the blank line itself, "\r\n\r\n", so that parsing starts at the body.
    const auto body = nlohmann::json::parse(received.mid(received.indexOf("\r\n\r\n") + 4).toStdString());
    EXPECT_EQ(body["exception"]["values"][0]["value"], "boom");
    // The report lists the innermost call first, but the event is sent with the outermost first,
    // so "outer()" moves to index 0.
    EXPECT_EQ(body["exception"]["values"][0]["stacktrace"]["frames"][0]["function"], "outer()");
    EXPECT_EQ(body["user"]["username"], "anna");
    EXPECT_EQ(body["contexts"]["version"]["name"], "merrow-desk");
    EXPECT_EQ(body["tags"]["label"], "CoreBloc:_onX");
}
