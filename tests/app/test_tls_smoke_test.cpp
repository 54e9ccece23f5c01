#include "support/test_tls.h"

#include <QSignalSpy>
#include <QSslSocket>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <QSslServer>

using namespace merrow::test;

// The test CA is what every TLS test server relies on: a client that trusts it connects
// with verification on.
TEST(TestTls, ClientTrustingTheTestCaConnectsWithVerificationOn)
{
    trustTestCa();
    QSslServer server;
    server.setSslConfiguration(testTls().serverConfiguration());
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QSslSocket client;
    QList<QSslError> errors;
    QObject::connect(&client, &QSslSocket::sslErrors, [&](const QList<QSslError> &e) { errors = e; });
    QSignalSpy encrypted(&client, &QSslSocket::encrypted);
    client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.serverPort());
    EXPECT_TRUE(encrypted.wait(10000)) << client.errorString().toStdString();
    EXPECT_TRUE(errors.isEmpty());
}
