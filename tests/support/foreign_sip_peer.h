#pragma once

#include "media/webrtc_media_session.h"
#include "sip/sip_auth.h"
#include "sip/sip_dialog.h"
#include "sip/sip_message.h"
#include "sip/sip_sdp.h"
#include "support/tone_meter.h"
#include "support/wait.h"

#include <QObject>
#include <QPointer>
#include <QWebSocket>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace merrow::test {

class KamailioHarness;

// A user agent that is not ours, registered on the test Kamailio: hand-made SIP over its own secure
// WebSocket and real media (a webrtcbin session sending a tone), with the descriptions and
// re-INVITEs of one of two kinds of peers:
// - browser: what a browser's WebRTC stack sends through a SIP library: a=mid, BUNDLE, and re-offers
//   (a hold, say) with a=setup:actpass and a new session version;
// - phone: a plain RFC 3264 phone: no a=mid or grouping, ICE credentials and the fingerprint at
//   session level, the default candidate in "m=" and "c=".
// One call at a time. Every wait is bounded.
class ForeignSipPeer : public QObject {
public:
    enum class Style { browser, phone };

    ForeignSipPeer(const KamailioHarness &kamailio, QString user, QString password, Style style, double toneHz);
    ~ForeignSipPeer() override;

    // Connects and registers; false when that fails within the wait.
    bool start();

    // Calls a user (answering the proxy's challenge); callAnswered() waits for the far end's 200,
    // acknowledges it and applies its answer, true when all went well.
    void startCall(const QString &user);
    bool callAnswered();
    // Answers the INVITE that rings here; true once our 200 is acknowledged.
    bool answer(const std::vector<std::pair<std::string, std::string>> &headers = {});
    // A re-INVITE with this peer's kind of re-offer and the given direction; the final response
    // (acknowledged when it is a 2xx), or nullopt without one.
    std::optional<sip::SipMessage> reinvite(sip::SdpDirection direction);
    void bye();

    // Received in-dialog re-INVITEs and UPDATEs are answered with this status (200: with our
    // description, the direction answered from the offer).
    int reinviteStatus = 200;

    media::WebRtcMediaSession *media() const { return m_media.get(); }
    ToneMeter meter; // what this peer hears of the far end
    std::vector<sip::SipMessage> received;
    std::vector<sip::SipMessage> requests(std::string_view method) const;
    // The description this peer sent last, as sent.
    const std::string &lastSentSdp() const { return m_lastSent; }

private:
    void send(const sip::SipMessage &message);
    void onText(const QString &text);
    void onRequest(const sip::SipMessage &request);
    sip::SipMessage newRequest(std::string_view method, const QString &user);
    std::string via();
    // Our webrtcbin's description as this kind of peer writes it.
    std::string styled(const QString &webrtcbinSdp) const;
    // A remote description as our webrtcbin reads it.
    QString forOurMedia(std::string_view remote) const;
    std::optional<sip::SipMessage> waitForResponse(const std::string &callId, std::string_view method,
                                                   std::uint32_t cseq);
    void makeMedia();
    void onInviteResponse(const sip::SipMessage &response);

    const KamailioHarness &m_kamailio;
    QString m_user;
    Style m_style;
    double m_toneHz;
    sip::SipDigestAuthenticator m_auth;
    std::unique_ptr<QWebSocket> m_socket;
    std::unique_ptr<media::WebRtcMediaSession> m_media;
    std::optional<sip::SipDialog> m_dialog;
    std::optional<sip::SipMessage> m_ringing;  // an INVITE not answered yet
    std::optional<sip::SdpSession> m_ourOffer; // our webrtcbin's offer, as it wrote it
    std::string m_lastSent;
    std::optional<sip::SipMessage> m_calling; // our INVITE until its final response
    int m_callStatus = 0;
    std::unique_ptr<TaskProbe<void>> m_applying; // the far end's answer going into our media
    std::string m_contact;
};

} // namespace merrow::test
