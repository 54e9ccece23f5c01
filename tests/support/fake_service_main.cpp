// merrow-fake-service: the fake service on 127.0.0.1 on its own, for trying the program on one
// machine (scripts/run starts it). It serves the API with the demo data and both WebSocket channels,
// runs a Kamailio that knows the demo SIP logins, and writes a stage file that points the program at
// all of it (see the README). Next to Kamailio it starts merrow-demo-peer, a colleague the manager can
// call and be called by. SIGINT and SIGTERM stop it and its children.
#include "support/demo_peer_process.h"
#include "support/fake_demo_service.h"
#include "support/kamailio_harness.h"
#include "support/stop_signals.h"
#include "support/test_tls.h"

#include "core/clock.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>

#include <nlohmann/json.hpp>

#include <cstdio>

using namespace merrow;
using namespace merrow::test;

namespace {

// Every SIP login of the demo manager, with the SIP password the sign-in hands out.
QList<KamailioHarness::User> demoSipUsers(const FakeManager &manager)
{
    // Each login of each project becomes one entry, and they share the manager's single SIP
    // password. Nothing is merged, so a login listed under two projects appears twice.
    QList<KamailioHarness::User> users;
    for (const FakeProject &project : manager.projects) {
        for (const QString &login : project.sipLogins)
            users.append({login, manager.sipPassword});
    }
    return users;
}

// A SIP password for this run only.
QString randomPassword()
{
    // The bytes start out uninitialized because generate() overwrites the whole range on the next
    // line.
    QByteArray bytes(16, Qt::Uninitialized);
    // system() draws on the operating system's generator and needs no seed, so two runs do not
    // share a password.
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    // Hex turns the 16 bytes into 32 characters from 0-9 and a-f, so the password needs no quoting
    // or escaping wherever it is passed on.
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

// Exit codes: 2 for a bad --call-every value, 1 when setup throws, otherwise what the event loop
// returns, which is 0 after a stop signal. The locals of the try block depend on each other and
// are destroyed in reverse order (timer, peer, Kamailio, demo service), so keep their order when
// adding to it.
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
    const QCommandLineOption callEveryOption(
        QStringLiteral("call-every"),
        QStringLiteral("The demo peer calls the first demo SIP login every so many minutes (0: never)."),
        QStringLiteral("minutes"), QStringLiteral("0"));
    parser.addOptions({folderOption, callEveryOption});
    // process() ends the program itself on --help or an unknown option, before any folder or child
    // process has been created.
    parser.process(app);
    bool minutesRead = false;
    // toInt() gives 0 for text it cannot read, and 0 is also the valid "never", so the flag is
    // what tells "abc" from "0". A value such as "-5" reads well and is refused by the sign check.
    const int callEveryMinutes = parser.value(callEveryOption).toInt(&minutesRead);
    if (!minutesRead || callEveryMinutes < 0) {
        std::fprintf(stderr, "merrow-fake-service: --call-every takes a number of minutes\n");
        return 2;
    }

    try {
        const QString folder = parser.value(folderOption);
        // mkpath() also creates parent folders and succeeds when the folder is already there, so a
        // second run can reuse it.
        if (!QDir().mkpath(folder))
            throw std::runtime_error("cannot create " + folder.toStdString());
        // Whoever waits for the stage file must not take an old one for this run's.
        const QString stagePath = QDir(folder).filePath(QStringLiteral("stage.json"));
        QFile::remove(stagePath);
        // SIGINT and SIGTERM quit the event loop, so the children are stopped by their PIDs on the way
        // out instead of being left behind.
        onStopSignals(&app, [&app] { app.quit(); });

        // Declared before Kamailio and the peer so that it outlives them. The two references below
        // point into it, and the peer's onLine callback uses it.
        FakeDemoService demo;
        FakeService &service = demo.api();
        const FakeManager &manager = demo.manager();
        if (!KamailioHarness::available())
            throw std::runtime_error("kamailio is not installed (scripts/setup installs it)");
        QList<KamailioHarness::User> sipUsers = demoSipUsers(manager);
        // Collected before the peer's number joins sipUsers, so the printed list and the login
        // picked for demo calls hold just the manager's own logins.
        QStringList logins;
        for (const KamailioHarness::User &user : sipUsers)
            logins << user.name;
        // The same password goes into Kamailio's user list and into the peer process further down;
        // with two different ones the peer could not register.
        const QString peerPassword = randomPassword();
        // The peer has to be in the list before the next line, because the harness receives its
        // users through the constructor.
        sipUsers.append({demo.peerNumber(), peerPassword});
        KamailioHarness kamailio(sipUsers);
        kamailio.setForwardOutput(true);
        kamailio.start();
        merrow::StageValues values = demo.stage();
        // The demo service is not told about this Kamailio, so its port is put into the local copy
        // of the stage values here, before the JSON is built from them.
        values.sipPort = kamailio.port();

        // The CA next to the stage file, so the program trusts the fake service (TLS stays verified).
        const QString caPath = QDir(folder).filePath(QStringLiteral("test-ca.pem"));
        // QFile::copy() refuses to overwrite, so without this a second run in the same folder
        // would fail on the CA left by the first.
        QFile::remove(caPath);
        if (!QFile::copy(testTls().caCertPath, caPath))
            throw std::runtime_error("cannot write " + caPath.toStdString());

        // Created as an array explicitly: a default JSON value is null and would be written as
        // null when there are no servers.
        nlohmann::ordered_json publicStunServers = nlohmann::ordered_json::array();
        for (const QString &server : values.publicStunServers)
            publicStunServers.push_back(server.toStdString());
        // A two-element list that starts with a string becomes a key and its value, so the outer
        // braces give an object. The braces around caPath hold one element and give an array with
        // one path.
        const nlohmann::ordered_json stage{{"apiBaseUrl", values.apiBaseUrl.toStdString()},
                                           {"wssHost", values.wssHost.toStdString()},
                                           {"wssNotificationPort", values.wssNotificationPort},
                                           {"wssMessengerPort", values.wssMessengerPort},
                                           {"siteUrl", values.siteUrl.toStdString()},
                                           {"webAppUrl", values.webAppUrl.toStdString()},
                                           {"reportsUrl", values.reportsUrl.toStdString()},
                                           {"personalDataEmail", values.personalDataEmail.toStdString()},
                                           {"sipRealm", values.sipRealm.toStdString()},
                                           {"sipPort", values.sipPort},
                                           {"serviceStunServer", values.serviceStunServer.toStdString()},
                                           {"publicStunServers", std::move(publicStunServers)},
                                           {"iceLoopbackCandidates", values.iceLoopbackCandidates},
                                           {"extraCaCertificates", {caPath.toStdString()}}};
        // QSaveFile writes to a temporary file and renames it on commit(), so a waiting reader
        // sees no file or a complete one. By then Kamailio has been started and the CA copied, so
        // what the file refers to is in place.
        QSaveFile file(stagePath);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::fromStdString(stage.dump(2))) < 0
            || !file.commit())
            throw std::runtime_error("cannot write " + stagePath.toStdString());

        std::printf("merrow-fake-service listening on %s, channels on wss://127.0.0.1:%d\n",
                    qPrintable(service.baseUrl()), values.wssNotificationPort);
        std::printf("SIP server (Kamailio, pid %lld) on %s for the SIP logins %s\n", kamailio.pid(),
                    qPrintable(kamailio.wssUrl()), qPrintable(logins.join(QStringLiteral(", "))));
        // Stopped before Kamailio (declared after it), so its unREGISTER is still answered.
        DemoPeerProcess peer({demo.peerNumber(), peerPassword, kamailio.wssUrl(), caPath});
        // Without the binary the run goes on: the peer is not started, no caller is set on the
        // demo service, and the timer below is skipped.
        if (DemoPeerProcess::binary().isEmpty()) {
            std::printf("no demo peer: merrow-demo-peer is not built\n");
        } else {
            peer.start();
            // Gives the demo service its way to place calls: it passes a login and gets back what
            // peer.call() returns. The peer is captured by reference.
            demo.setPeerCaller([&peer](const QString &login) { return peer.call(login); });
            // "demo peer: 101-201 is ringing": the call has reached the manager's program.
            peer.onLine = [&demo](const QByteArray &line) {
                // Static, so the pattern is compiled once and not for each line. The anchors make
                // other output of the peer fall through without effect; the captured text is the
                // login, such as 101-201.
                static const QRegularExpression ringing(QStringLiteral("^demo peer: (\\S+) is ringing$"));
                const QRegularExpressionMatch match = ringing.match(QString::fromUtf8(line));
                if (match.hasMatch())
                    demo.peerCallRings(match.captured(1));
            };
            std::printf("demo peer (pid %lld): dial %s or +%s, it answers after two rings with a tone\n", peer.pid(),
                        qPrintable(demo.peerNumber()), qPrintable(demo.peerNumber()));
        }
        std::printf("stage file: %s\n", qPrintable(stagePath));
        std::printf("start the program with:  MERROW_STAGE_FILE=%s ./build/debug/merrow-desk\n", qPrintable(stagePath));
        std::printf("test account: %s (or %s), password %s\n", qPrintable(manager.email),
                    qPrintable(manager.sipAccountName), qPrintable(manager.password));
        // The printed curl commands name the copied CA because the system's certificate store does
        // not know the test CA. The -d option makes curl send a POST.
        std::printf("a client message to dialog 7104 (pushed on the messenger channel):\n"
                    "  curl --cacert %s -d '{\"dialogId\":\"7104\",\"text\":\"Hello\"}' %s%s\n",
                    qPrintable(caPath), qPrintable(service.baseUrl()), FakeDemoService::clientMessagePath);
        std::printf("the web site's pages (support, download, terms of use, privacy policy, forgotten\n"
                    "password, reports) on %s\n", qPrintable(values.siteUrl));
        std::printf("the next version check answers critical (the update sheet; major or minor: the\n"
                    "version banner; none), then About's back arrow or the next sign-in checks:\n"
                    "  curl --cacert %s -d '{\"severity\":\"critical\"}' %s%s\n",
                    qPrintable(caPath), qPrintable(service.baseUrl()), FakeDemoService::nextVersionPath);
        std::printf("the service stops answering for 30 seconds (the internet banner):\n"
                    "  curl --cacert %s -d '{\"seconds\":30}' %s%s\n",
                    qPrintable(caPath), qPrintable(service.baseUrl()), FakeDemoService::offlinePath);
        // The first login, despite the name. value(0) gives an empty string when there are no
        // logins, where at(0) would be out of range.
        const QString everyLogin = logins.value(0);
        std::printf("a call from the demo peer to the SIP login %s (announced on the notification channel):\n"
                    "  curl --cacert %s -d '{\"to\":\"%s\"}' %s%s\n",
                    qPrintable(everyLogin), qPrintable(caPath), qPrintable(everyLogin), qPrintable(service.baseUrl()),
                    FakeDemoService::peerCallPath);
        // Declared outside the if so that the handle lives through app.exec(); inside, it would be
        // destroyed at the closing brace before the first call was due.
        Timer callEvery;
        if (callEveryMinutes > 0 && peer.isRunning()) {
            std::printf("the demo peer calls %s every %d minutes\n", qPrintable(everyLogin), callEveryMinutes);
            callEvery = TimeSource::system().timers->periodic(std::chrono::minutes(callEveryMinutes), &app,
                                                              [&demo, everyLogin] { demo.callFromPeer(everyLogin); });
        }
        std::printf("press Ctrl+C to stop\n");
        // Output to a pipe or a log file is buffered in blocks, so without the flush a reader
        // would not see these lines while the loop runs.
        std::fflush(stdout);
        // back() needs a non-empty list, so the request must be recorded before the signal is
        // emitted. The reference is used within this handler and must not be kept, since a later
        // request can move the vector's elements. Requests that are not JSON-RPC print an empty
        // method.
        QObject::connect(&service, &FakeService::requestReceived, &service, [&service] {
            const FakeRequest &last = service.requests().back();
            // The method only: request bodies carry password digests.
            std::printf("%s %s %s\n", last.verb.constData(), qPrintable(last.path), qPrintable(last.rpcMethod));
            std::fflush(stdout);
        });
        // Blocks until a stop signal calls quit(). The children are stopped after the return
        // below, when the locals go out of scope while app still exists.
        const int code = app.exec();
        std::printf("stopping\n");
        std::fflush(stdout);
        return code;
    } catch (const std::exception &e) {
        // The objects built before the exception have already been destroyed here, so a setup that
        // fails halfway does not keep its earlier parts.
        std::fprintf(stderr, "merrow-fake-service: %s\n", e.what());
        return 1;
    }
}
