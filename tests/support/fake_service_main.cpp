// merrow-fake-service: the fake service on 127.0.0.1 on its own, for trying the program on one
// machine (scripts/run starts it). It serves the API with the demo data and both WebSocket channels,
// runs a Kamailio that knows the demo SIP logins, and writes a stage file that points the program at
// all of it (see the README). SIGINT and SIGTERM stop it and its Kamailio.
#include "support/fake_demo_service.h"
#include "support/kamailio_harness.h"
#include "support/test_tls.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSocketNotifier>

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace merrow::test;

namespace {

int g_stopWriteFd = -1;

void onStopSignal(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_stopWriteFd, &byte, 1); // async-signal-safe
    errno = savedErrno;
}

// SIGINT and SIGTERM quit the event loop (through a self-pipe), so the Kamailio is stopped by its
// PID on the way out instead of being left behind.
void quitOnStopSignals(QCoreApplication &app)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        throw std::runtime_error("socketpair failed");
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    g_stopWriteFd = fds[1];
    auto *notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] { app.quit(); });
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

// Every SIP login of the demo manager, with the SIP password the sign-in hands out.
QList<KamailioHarness::User> demoSipUsers(const FakeManager &manager)
{
    QList<KamailioHarness::User> users;
    for (const FakeProject &project : manager.projects) {
        for (const QString &login : project.sipLogins)
            users.append({login, manager.sipPassword});
    }
    return users;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("merrow-fake-service"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Fake API service for Quendrova Merrow Desk on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption folderOption(
        QStringLiteral("folder"), QStringLiteral("Where the stage file and the test CA are written."),
        QStringLiteral("path"), QDir::temp().filePath(QStringLiteral("merrow-fake-service")));
    parser.addOption(folderOption);
    parser.process(app);

    try {
        const QString folder = parser.value(folderOption);
        if (!QDir().mkpath(folder))
            throw std::runtime_error("cannot create " + folder.toStdString());
        // Whoever waits for the stage file must not take an old one for this run's.
        const QString stagePath = QDir(folder).filePath(QStringLiteral("stage.json"));
        QFile::remove(stagePath);
        quitOnStopSignals(app);

        FakeDemoService demo;
        FakeService &service = demo.api();
        const FakeManager &manager = demo.manager();
        if (!KamailioHarness::available())
            throw std::runtime_error("kamailio is not installed (scripts/setup installs it)");
        const QList<KamailioHarness::User> sipUsers = demoSipUsers(manager);
        QStringList logins;
        for (const KamailioHarness::User &user : sipUsers)
            logins << user.name;
        KamailioHarness kamailio(sipUsers);
        kamailio.setForwardOutput(true);
        kamailio.start();
        merrow::StageValues values = demo.stage();
        values.sipPort = kamailio.port();

        // The CA next to the stage file, so the program trusts the fake service (TLS stays verified).
        const QString caPath = QDir(folder).filePath(QStringLiteral("test-ca.pem"));
        QFile::remove(caPath);
        if (!QFile::copy(testTls().caCertPath, caPath))
            throw std::runtime_error("cannot write " + caPath.toStdString());

        nlohmann::ordered_json publicStunServers = nlohmann::ordered_json::array();
        for (const QString &server : values.publicStunServers)
            publicStunServers.push_back(server.toStdString());
        const nlohmann::ordered_json stage{{"apiBaseUrl", values.apiBaseUrl.toStdString()},
                                           {"wssHost", values.wssHost.toStdString()},
                                           {"wssNotificationPort", values.wssNotificationPort},
                                           {"wssMessengerPort", values.wssMessengerPort},
                                           {"sipRealm", values.sipRealm.toStdString()},
                                           {"sipPort", values.sipPort},
                                           {"serviceStunServer", values.serviceStunServer.toStdString()},
                                           {"publicStunServers", std::move(publicStunServers)},
                                           {"iceLoopbackCandidates", values.iceLoopbackCandidates},
                                           {"extraCaCertificates", {caPath.toStdString()}}};
        QSaveFile file(stagePath);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::fromStdString(stage.dump(2))) < 0
            || !file.commit())
            throw std::runtime_error("cannot write " + stagePath.toStdString());

        std::printf("merrow-fake-service listening on %s, channels on wss://127.0.0.1:%d\n",
                    qPrintable(service.baseUrl()), values.wssNotificationPort);
        std::printf("SIP server (Kamailio, pid %lld) on %s for the SIP logins %s\n", kamailio.pid(),
                    qPrintable(kamailio.wssUrl()), qPrintable(logins.join(QStringLiteral(", "))));
        std::printf("stage file: %s\n", qPrintable(stagePath));
        std::printf("start the program with:  MERROW_STAGE_FILE=%s ./build/debug/merrow-desk\n", qPrintable(stagePath));
        std::printf("test account: %s (or %s), password %s\n", qPrintable(manager.email),
                    qPrintable(manager.sipAccountName), qPrintable(manager.password));
        std::printf("a client message to dialog 7104 (pushed on the messenger channel):\n"
                    "  curl --cacert %s -d '{\"dialogId\":\"7104\",\"text\":\"Hello\"}' %s%s\n",
                    qPrintable(caPath), qPrintable(service.baseUrl()), FakeDemoService::clientMessagePath);
        std::printf("press Ctrl+C to stop\n");
        std::fflush(stdout);
        QObject::connect(&service, &FakeService::requestReceived, &service, [&service] {
            const FakeRequest &last = service.requests().back();
            // The method only: request bodies carry password digests.
            std::printf("%s %s %s\n", last.verb.constData(), qPrintable(last.path), qPrintable(last.rpcMethod));
            std::fflush(stdout);
        });
        const int code = app.exec();
        std::printf("stopping\n");
        std::fflush(stdout);
        return code;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "merrow-fake-service: %s\n", e.what());
        return 1;
    }
}
