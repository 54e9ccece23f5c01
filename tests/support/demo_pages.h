#pragma once

#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace merrow::test {

// Small web pages on 127.0.0.1 in place of the maker's web site, for the demo's stage: the links the
// program opens (support chat, download, terms of use, privacy policy, forgotten password, reports)
// land here instead of on the real site. Plain HTTP, so a browser opens them without a certificate
// of the test CA. Every GET gets a page that names what it stands for; anything else a 405.
class DemoPages : public QObject {
    Q_OBJECT
public:
    // Throws when it cannot listen.
    explicit DemoPages(QObject *parent = nullptr);
    // "http://127.0.0.1:<port>".
    QString baseUrl() const;

    // The page's title for a path ("/terms-of-use/" gives "Terms of use").
    static QString titleFor(const QString &path);
    // The request head is read up to this many bytes; a longer one is refused.
    static constexpr qsizetype kMaxHead = 8 * 1024;

private:
    void answer(QTcpSocket *socket);

    QTcpServer *m_server = nullptr;
};

} // namespace merrow::test
