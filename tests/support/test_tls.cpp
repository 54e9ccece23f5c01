/*
 * Makes a throwaway certificate chain with the openssl program and loads it into Qt's TLS types.
 * testTls runs the whole generation on first use and hands out the same result afterwards. Servers
 * take their side from serverConfiguration, and clients get theirs through trustTestCa, which
 * changes the process-wide default configuration.
 */
#include "test_tls.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

namespace merrow::test {

// Runs one openssl command inside `folder`, so the relative file names in the arguments land
// there. A program that cannot start, 30 seconds without an end, a crash or a non-zero exit code
// all throw, with openssl's error output in the message.
static void runOpenssl(const QStringList &arguments, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error("openssl " + arguments.join(' ').toStdString()
                                 + " failed: " + process.readAllStandardError().toStdString());
}

static QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

static TestTls makeTestTls()
{
    // Static, so the folder lives until the process ends: the paths kept in TestTls point into it.
    static QTemporaryDir dir;
    if (!dir.isValid())
        throw std::runtime_error("cannot make a temporary folder for the test certificates");
    const QString folder = dir.path();
    QFile ext(folder + "/server.ext");
    ext.open(QIODevice::WriteOnly);
    ext.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
              "extendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n");
    // Closing writes out the buffered text before openssl reads the file.
    ext.close();
    runOpenssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "30",
                "-subj", "/CN=Merrow Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                "keyUsage=critical,keyCertSign,cRLSign"},
               folder);
    runOpenssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj",
                "/CN=127.0.0.1"},
               folder);
    // Signing a request does not take over extensions from it by default, so the address names
    // come from server.ext.
    runOpenssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
                "server.pem", "-days", "30", "-extfile", "server.ext"},
               folder);
    TestTls tls;
    tls.folder = folder;
    tls.caCertPath = folder + "/ca.pem";
    tls.serverCertPath = folder + "/server.pem";
    tls.serverKeyPath = folder + "/server.key";
    tls.caCert = QSslCertificate(readFile(tls.caCertPath), QSsl::Pem);
    tls.serverCert = QSslCertificate(readFile(tls.serverCertPath), QSsl::Pem);
    tls.serverKey = QSslKey(readFile(tls.serverKeyPath), QSsl::Rsa, QSsl::Pem);
    // Qt reports PEM data it cannot parse as a null object and does not throw, hence this check.
    if (tls.caCert.isNull() || tls.serverCert.isNull() || tls.serverKey.isNull())
        throw std::runtime_error("the test certificates could not be loaded");
    return tls;
}

const TestTls &testTls()
{
    // If generation throws, the static stays uninitialized and the next call tries again.
    static const TestTls tls = makeTestTls();
    return tls;
}

QSslConfiguration TestTls::serverConfiguration() const
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(serverCert);
    config.setPrivateKey(serverKey);
    config.setPeerVerifyMode(QSslSocket::VerifyNone); // clients present no certificate
    return config;
}

void trustTestCa()
{
    // This is a copy, so the CA takes effect only once it is set back as the default. Sockets that
    // already exist keep their old configuration, so call this before creating clients. The check
    // keeps repeated calls from adding the CA twice.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    if (!config.caCertificates().contains(testTls().caCert)) {
        config.addCaCertificate(testTls().caCert);
        QSslConfiguration::setDefaultConfiguration(config);
    }
}

} // namespace merrow::test
