#pragma once

// What the user agent is started with. Header-only, like sip_types.h: the application builds these
// settings without linking the SIP library.

#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <chrono>

namespace merrow::sip {

// Timer values for a reliable transport (RFC 3261 17): only the timeouts matter, nothing is
// retransmitted except a 2xx to INVITE until its ACK arrives.
struct SipTimerValues {
    std::chrono::milliseconds t1{500};
    std::chrono::milliseconds t2{4000};
    std::chrono::milliseconds timeout() const { return t1 * 64; } // timers B, F, H and the 2xx wait
};

enum class SipDtmfMode { rfc2833, info };

// Everything the user agent is started with.
struct SipUaSettings {
    QString transportUrl; // "wss://host:5071"
    QString uri;          // "sip:user@host:5071"
    QString contactUri;   // "sip:user@host:5071;transport=ws"
    QString authorizationUser;
    QString password;
    QString displayName;
    bool registerOnStart = true;
    int registerExpires = 600; // seconds
    // URI parameters added inside the REGISTER's Contact, in order, each once: "transport" given here
    // and in contactUri appears once.
    QList<QPair<QString, QString>> extraContactParams;
    QString userAgent; // User-Agent header
    SipDtmfMode dtmfMode = SipDtmfMode::rfc2833;
    QStringList iceServers; // "stun:host:port", in order of preference
    bool sessionTimers = true;
    int sessionTimersExpires = 120; // seconds
    int iceGatheringTimeoutMs = 500;
    QList<QSslCertificate> caCertificates; // trusted for the server's certificate (besides the system's)

    // Protocol tuning; the defaults are the standard values.
    SipTimerValues timers;
    std::chrono::milliseconds connectTimeout{10'000};
    std::chrono::milliseconds minReconnectDelay{2'000};
    std::chrono::milliseconds maxReconnectDelay{30'000};
    std::chrono::milliseconds unregisterTimeout{2'000};
    // A WebSocket ping every interval; a pong missing after the timeout is a lost connection
    // (reconnect, register again). Both must be positive.
    std::chrono::milliseconds keepAliveInterval{20'000};
    std::chrono::milliseconds keepAliveTimeout{10'000};
};

} // namespace merrow::sip
