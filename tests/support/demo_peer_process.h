#pragma once

#include <QProcess>
#include <QString>

#include <functional>
#include <memory>

namespace merrow::test {

// merrow-demo-peer as a child of this process: it registers on a SIP server as a login of its own,
// writes its lines to this process's output (and to onLine), places the calls asked of it, ends with this process
// and is stopped by its PID (SIGTERM: it unregisters first).
class DemoPeerProcess {
public:
    struct Settings {
        QString login;
        QString password;  // handed over in the environment, not on the command line
        QString serverUrl; // "wss://127.0.0.1:<port>"
        QString caPath;    // trusted for the server's certificate
    };

    // merrow-demo-peer next to this program, or an empty text when it was not built.
    static QString binary();

    explicit DemoPeerProcess(Settings settings);
    ~DemoPeerProcess();
    DemoPeerProcess(const DemoPeerProcess &) = delete;
    DemoPeerProcess &operator=(const DemoPeerProcess &) = delete;

    // Throws when it cannot be started.
    void start();
    void stop();
    bool isRunning() const;
    qint64 pid() const;
    const QString &login() const { return m_settings.login; }

    // Each line the peer writes, after it was passed on to this process's output.
    std::function<void(const QByteArray &line)> onLine;

    // Asks the peer to call `login`; false when the peer is not running or the login is not one
    // word.
    bool call(const QString &login);

private:
    Settings m_settings;
    std::unique_ptr<QProcess> m_process;
};

} // namespace merrow::test
