#pragma once

#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace merrow::test {

// A real Kamailio on 127.0.0.1 serving SIP over secure WebSocket (and TLS) with digest users and
// in-memory locations. The certificate is the test server certificate; clients trust the test CA.
// Started as a child process; stopped by its PID.
class KamailioHarness {
public:
    struct User {
        QString name;
        QString password;
    };

    // The users every test may rely on.
    static QList<User> defaultUsers();
    // Path of the kamailio binary, empty when it is not installed.
    static QString binary();
    static bool available() { return !binary().isEmpty(); }

    explicit KamailioHarness(QList<User> users = defaultUsers());
    ~KamailioHarness();
    KamailioHarness(const KamailioHarness &) = delete;
    KamailioHarness &operator=(const KamailioHarness &) = delete;

    // Kamailio writes straight to this process's stdout and stderr instead of output(): for a
    // long-running server whose log someone reads. Takes effect at the next start().
    void setForwardOutput(bool forward) { m_forwardOutput = forward; }
    // Starts and waits (bounded) until Kamailio itself accepts connections on port(). A first start
    // takes another free port when the picked one was taken meanwhile, so read port() and the URLs
    // after it. Throws when it can't.
    void start();
    // Stops the process by its PID (SIGTERM, then SIGKILL after a bounded wait).
    void stop();
    bool isRunning() const;

    int port() const { return m_port; }
    QString host() const { return QStringLiteral("127.0.0.1"); }
    QString wssUrl() const;                    // "wss://127.0.0.1:<port>"
    QString sipUri(const QString &user) const; // "sip:user@127.0.0.1:<port>"
    QList<QSslCertificate> caCertificates() const;
    qint64 pid() const;
    // What Kamailio wrote to stderr so far (for failure messages).
    QString output() const;

private:
    void writeConfig();
    bool launch(const QString &program);

    QList<User> m_users;
    QTemporaryDir m_dir;
    QString m_configPath;
    int m_port = 0;
    bool m_forwardOutput = false;
    bool m_started = false;
    std::unique_ptr<QProcess> m_process;
    mutable QByteArray m_output;
};

} // namespace merrow::test
