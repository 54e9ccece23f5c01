#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>

namespace merrow::test {

// A certificate authority and a server certificate for 127.0.0.1 / localhost, made once per test
// process with openssl in a temporary folder. Clients trust the CA (trustTestCa), never by ignoring
// TLS errors.
struct TestTls {
    QString folder;
    QString caCertPath;     // PEM
    QString serverCertPath; // PEM, signed by the CA, SAN IP:127.0.0.1 and DNS:localhost
    QString serverKeyPath;  // PEM, unencrypted
    QSslCertificate caCert;
    QSslCertificate serverCert;
    QSslKey serverKey;

    // Server-side TLS configuration for QSslServer / QWebSocketServer.
    QSslConfiguration serverConfiguration() const;
};

// The process's test certificates (made on first use; throws when openssl fails).
const TestTls &testTls();

// Adds the test CA to the default TLS configuration of this process.
void trustTestCa();

} // namespace merrow::test
