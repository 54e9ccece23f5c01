/*
 * Checks the version names sent in SIP, then start-up twice: once inside the test process and once
 * as the built program. The first run goes through a stage file named by MERROW_STAGE_FILE, which
 * directs error reports to a small HTTP server in the test, so the report can be read back and
 * compared with the build's own version. The store has to be written and the stage file put in
 * place before start-up runs, because start-up reads both. The second run gives the program a
 * stage file of the wrong shape and judges it by its exit code and error text.
 */
#include "app/app_bootstrap.h"
#include "app/app_services.h"
#include "core/translations.h"
#include "data_providers/store_data_providers/local_storages/encrypted_local_storage.h"
#include "data_providers/store_data_providers/local_storages/key_value_store.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "platform/secret_store.h"
#include "repositories/settings_repository.h"
#include "support/program_process.h"
#include "support/test_services.h"
#include "support/virtual_time.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <exception>

using namespace merrow;

TEST(AppVersionForms, SipNamesUpperCaseThePlatformInitialAndCutTheCommit)
{
    struct Case {
        const char *platform;
        const char *commit;
        const char *sipFullName;
    };
    // The commits are longer than, shorter than and exactly seven characters: the first is cut to
    // 0123456, the others stay whole. An empty platform gives no initial, but the separating space
    // remains, so that name starts with a blank.
    const Case cases[] = {
        {"linux", "0123456789abcdef", "L merrow-desk 1.2.3 main 0123456"},
        {"windows", "abc", "W merrow-desk 1.2.3 main abc"},
        {"", "0123456", " merrow-desk 1.2.3 main 0123456"},
    };
    for (const Case &c : cases) {
        const AppVersion version(AppInfo{"merrow-desk", "1.2.3", "main", c.commit, c.platform});
        EXPECT_EQ(version.sipFullName(), c.sipFullName) << c.platform;
        EXPECT_EQ(version.sipUserAgent(), QStringLiteral("JsSIP ") + c.sipFullName) << c.platform;
        // The full name keeps the platform and the commit as they are.
        EXPECT_EQ(version.fullName(), QStringList({c.platform, "merrow-desk", "1.2.3", "main", c.commit}).join(' '));
    }
}

namespace {

// Answers one error report and keeps its body.
class ReportCollector {
public:
    // Listens on a port the system picks. A request may arrive in several reads, so the bytes are
    // gathered in m_received, and the answer goes out once the blank line after the headers is
    // there and the data ends in a closing brace. The lambdas capture `this`, so the collector
    // must stay where it was built.
    ReportCollector()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
                m_received += socket->readAll();
                if (m_received.contains("\r\n\r\n") && m_received.endsWith("}")) {
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
                    socket->disconnectFromHost();
                }
            });
        });
    }
    QString dsn() const { return QStringLiteral("http://pub@127.0.0.1:%1/5").arg(m_server.serverPort()); }
    // Skips the headers and the four bytes of the blank line that ends them. Call it only after a
    // report has arrived: with nothing received the parser gets empty text and throws.
    nlohmann::json body() const
    {
        return nlohmann::json::parse(m_received.mid(m_received.indexOf("\r\n\r\n") + 4).toStdString());
    }

private:
    QTcpServer m_server;
    QByteArray m_received;
};

// The real start-up with the desktop's facilities faked: no single-instance socket, no D-Bus, and the
// process-wide terminate and message handlers put back afterwards.
class TestBootstrap final : public AppBootstrap {
public:
    // Qt hands out the current message handler only in exchange for a new one, so the default is
    // installed for a moment and the old one is put straight back.
    TestBootstrap() : m_previousTerminate(std::get_terminate()), m_previousHandler(qInstallMessageHandler(nullptr))
    {
        qInstallMessageHandler(m_previousHandler);
    }
    // This body runs before the members and the base class are destroyed, so handlers installed
    // during start-up are out of use before the objects behind them go.
    ~TestBootstrap() override
    {
        std::set_terminate(m_previousTerminate);
        qInstallMessageHandler(m_previousHandler);
    }

    // Start-up calls this hook third, after the stage and debug configuration and before the
    // logger, so the fakes are registered by the time the later steps run.
    void claimSingleInstance() override { m_fakes.provideSystemTo(services()); }
    void startDeepLinks() override {}

private:
    // The fakes ask for a configuration; start-up registers the real one.
    test::TestAppConfig m_config{QStringLiteral("https://127.0.0.1:1"), TimeSource::system()};
    // Built from m_config, so it must stay declared after it.
    test::TestServices m_fakes{m_config};
    std::terminate_handler m_previousTerminate;
    QtMessageHandler m_previousHandler;
};

// Points MERROW_STAGE_FILE at a stage file for one test.
class StageFileScope {
public:
    // The file lives in m_dir, which deletes it with this object, so the scope must last until
    // start-up has read it. The old value of the variable is saved before it is overwritten.
    explicit StageFileScope(const QByteArray &text)
    {
        QFile file(m_dir.filePath("stage.json"));
        file.open(QIODevice::WriteOnly);
        file.write(text);
        file.close();
        m_previous = qgetenv("MERROW_STAGE_FILE");
        qputenv("MERROW_STAGE_FILE", file.fileName().toLocal8Bit());
    }
    ~StageFileScope() { qputenv("MERROW_STAGE_FILE", m_previous); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};

} // namespace

// The chosen language is written through one store object and read back by start-up through
// another, at the same default path. The inner blocks keep the two from being open together.
TEST(StartupRunner, StartsInTheStoredLanguageAndReportsErrorsWithTheBuild)
{
    const QString storePath = KeyValueStore::defaultPath();
    QDir().mkpath(QFileInfo(storePath).absolutePath());
    {
        // What the manager chose in an earlier run, kept the way the program keeps it.
        test::VirtualClock clock;
        test::VirtualTimers timers{clock};
        // The store gets a bare pointer to the secrets, so they are declared first and outlive it.
        auto secrets = makeSystemSecretStore();
        EncryptedLocalStorage store(storePath, timers, secrets.get());
        store.init();
        SettingsDataProvider provider(store);
        SettingsRepository settings(provider);
        Settings chosen = settings.getSettings();
        chosen.applicationSettings.lang = QStringLiteral("uk");
        settings.setSettings(chosen);
        // Nothing advances the virtual clock here, so a write that waited for a timer would not
        // happen; the flush puts the setting on disk before the block ends.
        store.flush();
    }
    // Must exist before the stage file is written, since its port goes into the address there, and
    // must outlive the bootstrap that sends to it.
    ReportCollector collector;
    StageFileScope stage(QStringLiteral(R"({"errorReportingDsn": "%1"})").arg(collector.dsn()).toUtf8());
    {
        TestBootstrap bootstrap;
        runStartup(bootstrap);
        EXPECT_EQ(bootstrap.services().get<Translations>().language(), "uk");

        const AppVersion &version = bootstrap.services().get<AppVersion>();
        ErrorReporter &reporter = bootstrap.services().get<ErrorReporter>();
        reporter.capture(ErrorReport{"std::runtime_error", "boom", {}, "test"});
        // The collector's socket signals are delivered on this thread, so the report has to be
        // handed over during this wait, at most ten seconds, before body() parses it.
        reporter.flush(std::chrono::seconds(10));
        const nlohmann::json body = collector.body();
        EXPECT_EQ(body["release"], version.fullName().toStdString());
        const nlohmann::json &sent = body["contexts"]["version"];
        EXPECT_EQ(sent["name"], version.info().name.toStdString());
        EXPECT_EQ(sent["version"], version.info().version.toStdString());
        EXPECT_EQ(sent["commit"], version.info().commit.toStdString());
        // Fixed text, unlike the fields above that are compared with the build's own values, so
        // this line holds only for a Linux build.
        EXPECT_EQ(sent["platform"], "linux");
    }
    // Removes the store's whole folder, so the Ukrainian setting does not carry over to a later
    // test that uses the default path.
    QDir(QFileInfo(storePath).absolutePath()).removeRecursively();
}

TEST(StartupRunner, AFailedStartSaysWhyAndExitsWithOne)
{
    const QString program = test::programPath();
    if (program.isEmpty())
        GTEST_SKIP() << "merrow-desk is not built";
    test::ProgramHome folders;
    QFile stage(folders.home.filePath("stage.json"));
    ASSERT_TRUE(stage.open(QIODevice::WriteOnly));
    // Valid JSON but an array at the top level, so the failure comes from the shape of the content
    // and not from a syntax error.
    stage.write("[\"not an object\"]");
    stage.close();
    QProcess process;
    QProcessEnvironment env = folders.environment();
    env.insert("MERROW_STAGE_FILE", stage.fileName());
    process.setProcessEnvironment(env);
    process.start(program, {});
    ASSERT_TRUE(process.waitForFinished(20000)) << "a broken stage file did not end start-up";
    // An exit code means something only after a normal exit, so a crash is ruled out before the
    // code is compared.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(errors.contains("merrow-desk: start-up failed: ")) << errors.toStdString();
    // The message must name the file at fault, not only say that start-up failed.
    EXPECT_TRUE(errors.contains(stage.fileName())) << errors.toStdString();
    // Nothing was written: start-up ended before the store was opened.
    EXPECT_FALSE(QDir(folders.dataFolder()).exists());
}
