// merrow-demo-peer: a colleague to call in the demo (merrow-fake-service starts it next to its
// Kamailio). It registers as --login, answers calls after two rings with a steady tone, writes each
// DTMF key it hears as "DTMF 5", and places a call for each "call <login>" line on its standard
// input. The SIP password comes in the environment (MERROW_DEMO_PEER_PASSWORD), never on the
// command line, where every user of the machine could read it. SIGINT and SIGTERM unregister it.
#include "core/process_exit.h"
#include "support/demo_peer.h"
#include "support/stop_signals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QUrl>

#include <cstdio>

#include <unistd.h>

using namespace merrow;
using namespace merrow::test;

namespace {

void writeLine(const QString &line)
{
    std::printf("demo peer: %s\n", qPrintable(line));
    std::fflush(stdout);
}

// Runs `onLine` for every line of the standard input; at its end stops reading.
void readCommands(QObject *context, std::function<void(const QString &)> onLine)
{
    auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, context);
    auto pending = std::make_shared<QByteArray>();
    QObject::connect(notifier, &QSocketNotifier::activated, context, [notifier, pending, onLine = std::move(onLine)] {
        char bytes[512];
        const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (got <= 0) {
            notifier->setEnabled(false);
            return;
        }
        pending->append(bytes, got);
        for (qsizetype end = pending->indexOf('\n'); end >= 0; end = pending->indexOf('\n')) {
            const QString line = QString::fromUtf8(pending->left(end)).trimmed();
            pending->remove(0, end + 1);
            if (!line.isEmpty())
                onLine(line);
        }
    });
}

sip::SipUaSettings settingsFrom(const QCommandLineParser &parser, const QCommandLineOption &server,
                                const QCommandLineOption &login, const QCommandLineOption &ca)
{
    const QUrl url(parser.value(server));
    if (!url.isValid() || url.scheme() != QLatin1String("wss") || url.host().isEmpty() || url.port() <= 0)
        throw std::runtime_error("--server needs a URL like wss://127.0.0.1:5071");
    const QString user = parser.value(login);
    if (user.isEmpty())
        throw std::runtime_error("--login is missing");
    const QString password = qEnvironmentVariable("MERROW_DEMO_PEER_PASSWORD");
    if (password.isEmpty())
        throw std::runtime_error("MERROW_DEMO_PEER_PASSWORD is not set");
    sip::SipUaSettings settings;
    settings.transportUrl = url.toString();
    settings.uri = QStringLiteral("sip:%1@%2:%3").arg(user, url.host()).arg(url.port());
    settings.contactUri = settings.uri + QStringLiteral(";transport=ws");
    settings.authorizationUser = user;
    settings.password = password;
    settings.userAgent = QStringLiteral("Merrow demo peer");
    if (parser.isSet(ca)) {
        settings.caCertificates = QSslCertificate::fromPath(parser.value(ca));
        if (settings.caCertificates.isEmpty())
            throw std::runtime_error("no certificate in " + parser.value(ca).toStdString());
    }
    return settings;
}

} // namespace

int main(int argc, char **argv)
{
    merrow::leaveOpenSslStateToProcessExit();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("merrow-demo-peer"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A SIP colleague for the Merrow Desk demo: answers with a tone, calls on request."));
    parser.addHelpOption();
    const QCommandLineOption server(QStringLiteral("server"), QStringLiteral("The SIP server's WebSocket URL."),
                                    QStringLiteral("wss://host:port"));
    const QCommandLineOption login(QStringLiteral("login"), QStringLiteral("The SIP login to register."),
                                   QStringLiteral("login"));
    const QCommandLineOption ca(QStringLiteral("ca"),
                                QStringLiteral("A CA certificate (PEM) trusted for the server besides the system's."),
                                QStringLiteral("path"));
    parser.addOptions({server, login, ca});
    parser.process(app);

    try {
        DemoPeer::Options options;
        options.sip = settingsFrom(parser, server, login, ca);
        DemoPeer peer(options, TimeSource::system(), writeLine);
        QObject::connect(&peer, &DemoPeer::stopped, &app, [] {
            writeLine(QStringLiteral("stopped"));
            QCoreApplication::quit();
        });
        bool stopping = false;
        onStopSignals(&app, [&] {
            if (std::exchange(stopping, true))
                return;
            peer.stop();
            // The unREGISTER's wait is bounded by the agent; this only guards against a hang.
            TimeSource::system().timers->singleShot(Millis(10000), &app, [] { QCoreApplication::exit(1); }).detach();
        });
        readCommands(&app, [&](const QString &line) {
            const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.size() == 2 && words[0] == QLatin1String("call")) {
                if (!stopping)
                    peer.call(words[1]);
            } else
                writeLine(QStringLiteral("unknown command: ") + line);
        });
        peer.start();
        return app.exec();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "merrow-demo-peer: %s\n", e.what());
        return 1;
    }
}
