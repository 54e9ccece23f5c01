#include "app/app_services.h"
#include "core/app_urls.h"
#include "core/translations.h"
#include "platform/http_error_reporter.h"

#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace merrow;

TEST(StageFile, OverridesOnlyWhatItNamesAndIgnoresWrongTypes)
{
    QString error;
    const StageValues values = ProdStage::applyOverrides(
        StageValues{},
        R"({"apiBaseUrl":"https://127.0.0.1:8443","wssNotificationPort":9443,"siteUrl":5,"extraCaCertificates":["/tmp/ca.pem"]})",
        &error);
    EXPECT_EQ(values.apiBaseUrl, "https://127.0.0.1:8443");
    EXPECT_EQ(values.wssNotificationPort, 9443);
    EXPECT_EQ(values.siteUrl, StageValues{}.siteUrl);
    EXPECT_EQ(values.extraCaCertificates, QStringList({"/tmp/ca.pem"}));
    EXPECT_EQ(values.wssHost, StageValues{}.wssHost);
    EXPECT_EQ(error, "wrong type for siteUrl");
}

TEST(StageFile, MissingOrMalformedFilesGiveTheProductionValues)
{
    QTemporaryDir dir;
    EXPECT_EQ(ProdStage::load(dir.filePath("absent.json")).values(), StageValues{});
    QFile file(dir.filePath("broken.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();
    EXPECT_EQ(ProdStage::load(file.fileName()).values(), StageValues{});
}

TEST(StageFile, AddressesDerivedFromTheSite)
{
    const ProdStage stage(StageValues{});
    EXPECT_EQ(stage.supportChatUrl(), stage.siteUrl() + "#chat_link");
    EXPECT_EQ(stage.downloadUrl(), stage.siteUrl() + "/download/");
    EXPECT_EQ(stage.termsOfUseUrl(), stage.siteUrl() + "/terms-of-use/");
    AppUrls urls;
    EXPECT_THROW(urls.stage(), std::logic_error);
}

TEST(TranslationTables, EveryLanguageHasEveryTextTranslated)
{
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
        EXPECT_EQ(table.size(), english.size()) << lang.toStdString() << " has texts English lacks";
    }
}

namespace {
// A label that translates its text again whenever the language changes.
class TranslatedLabel : public QLabel {
public:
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
    QCoreApplication::processEvents();
    EXPECT_EQ(label.text(), QString::fromUtf8("pomocą techniczną."));
    translations.setLanguage("xx"); // unknown: the fallback language
    EXPECT_EQ(translations.language(), "en");
    EXPECT_EQ(merrow::tr("A text nobody translated"), "A text nobody translated");
}

TEST(AppServicesRegistry, CreatesOnFirstLookupOnceAndDestroysNewestFirst)
{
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
        services.provide<Second>([](AppServices &s) { return std::make_unique<Second>(s.get<First>()); });
        EXPECT_FALSE(services.isCreated<First>());
        Second &second = services.get<Second>();
        EXPECT_EQ(&second, &services.get<Second>());
        EXPECT_EQ(&second.first, &services.get<First>());
        EXPECT_THROW(services.get<int>(), std::logic_error);
    }
    EXPECT_EQ(events, QStringList({"make first", "make second", "drop second", "drop first"}));
}

TEST(ErrorReporting, DsnTable)
{
    const auto dsn = HttpErrorReporter::parseDsn("https://abc123@errors.example.com/42");
    ASSERT_TRUE(dsn);
    EXPECT_EQ(dsn->storeUrl.toString(), "https://errors.example.com/api/42/store/");
    EXPECT_EQ(dsn->publicKey, "abc123");
    const auto withPort = HttpErrorReporter::parseDsn("http://k@127.0.0.1:9000/sub/7");
    ASSERT_TRUE(withPort);
    EXPECT_EQ(withPort->storeUrl.toString(), "http://127.0.0.1:9000/sub/api/7/store/");
    for (const char *bad : {"", "not a url", "https://errors.example.com/42", "ftp://k@host/1", "https://k@host/"})
        EXPECT_FALSE(HttpErrorReporter::parseDsn(bad)) << bad;
}

TEST(ErrorReporting, PostsTheEventWithUserContextsAndStack)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QByteArray received;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, [&, socket] {
            received += socket->readAll();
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
    reporter.flush(std::chrono::seconds(10));
    ASSERT_TRUE(received.startsWith("POST /api/5/store/ HTTP/1.1")) << received.left(80).toStdString();
    EXPECT_TRUE(received.contains("sentry_key=pub"));
    const auto body = nlohmann::json::parse(received.mid(received.indexOf("\r\n\r\n") + 4).toStdString());
    EXPECT_EQ(body["exception"]["values"][0]["value"], "boom");
    EXPECT_EQ(body["exception"]["values"][0]["stacktrace"]["frames"][0]["function"], "outer()");
    EXPECT_EQ(body["user"]["username"], "anna");
    EXPECT_EQ(body["contexts"]["version"]["name"], "merrow-desk");
    EXPECT_EQ(body["tags"]["label"], "CoreBloc:_onX");
}
