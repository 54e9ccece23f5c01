// merrow-fake-service: the fake service on 127.0.0.1 on its own, for trying the program on one
// machine. It serves the API with the demo data and both WebSocket channels, and writes a stage file
// that points the program at it (see the README).
#include "support/fake_demo_service.h"
#include "support/test_tls.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <nlohmann/json.hpp>

#include <cstdio>

using namespace merrow::test;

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

        FakeDemoService demo;
        FakeService &service = demo.api();
        const FakeManager &manager = demo.manager();
        const merrow::StageValues values = demo.stage();

        // The CA next to the stage file, so the program trusts the fake service (TLS stays verified).
        const QString caPath = QDir(folder).filePath(QStringLiteral("test-ca.pem"));
        QFile::remove(caPath);
        if (!QFile::copy(testTls().caCertPath, caPath))
            throw std::runtime_error("cannot write " + caPath.toStdString());

        const QString stagePath = QDir(folder).filePath(QStringLiteral("stage.json"));
        const nlohmann::ordered_json stage{
            {"apiBaseUrl", values.apiBaseUrl.toStdString()},     {"wssHost", values.wssHost.toStdString()},
            {"wssNotificationPort", values.wssNotificationPort}, {"wssMessengerPort", values.wssMessengerPort},
            {"sipRealm", values.sipRealm.toStdString()},         {"extraCaCertificates", {caPath.toStdString()}}};
        QSaveFile file(stagePath);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::fromStdString(stage.dump(2))) < 0
            || !file.commit())
            throw std::runtime_error("cannot write " + stagePath.toStdString());

        std::printf("merrow-fake-service listening on %s, channels on wss://127.0.0.1:%d\n",
                    qPrintable(service.baseUrl()), values.wssNotificationPort);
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
        return app.exec();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "merrow-fake-service: %s\n", e.what());
        return 1;
    }
}
