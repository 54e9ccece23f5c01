#pragma once

#include "platform/deep_link_source.h"

#include <QStringList>

#include <chrono>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace merrow {

// Keeps one running program per user. The first process listens on a per-user local socket; a
// later process hands its link (if any) to it over that socket and is told to exit.
class SingleInstanceGuard final : public DeepLinkSource {
    Q_OBJECT
public:
    // The longest link passed between processes; longer ones are dropped.
    static constexpr qsizetype kMaxLinkBytes = 64 * 1024;

    // `serverName`: a socket path or name; the default is per user.
    explicit SingleInstanceGuard(QString serverName = defaultServerName(), QObject *parent = nullptr);
    ~SingleInstanceGuard() override;

    enum class Role { primary, secondary, failed };

    // Hands `link` (may be empty) to a running program when there is one (Role::secondary: this
    // process should exit); otherwise starts listening (Role::primary). Every wait is bounded by
    // `timeout`. When neither works (Role::failed) the program goes on as its own instance.
    Role claim(const std::optional<QString> &link, std::chrono::milliseconds timeout = std::chrono::seconds(2));

    void setInitialLink(std::optional<QString> link) { m_initialLink = std::move(link); }
    std::optional<QString> initialLink() const override { return m_initialLink; }

    QString serverName() const { return m_serverName; }

    // $XDG_RUNTIME_DIR/merrow-desk.instance, else a per-user name in the temporary folder.
    static QString defaultServerName();
    // The first argument after the program that starts with a scheme: the link the program was started with.
    static std::optional<QString> linkFromArguments(const QStringList &arguments);

Q_SIGNALS:
    // A later start without a link: the running program may bring its window forward.
    void activationRequested();

private:
    bool forward(const std::optional<QString> &link, std::chrono::milliseconds timeout);
    bool listen();
    void accept();
    void readFrom(QLocalSocket *socket);

    QString m_serverName;
    std::optional<QString> m_initialLink;
    QLocalServer *m_server = nullptr;
};

} // namespace merrow
