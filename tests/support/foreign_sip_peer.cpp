#include "support/foreign_sip_peer.h"

#include "support/kamailio_agent.h"
#include "support/wait.h"

#include <QNetworkRequest>
#include <QSslConfiguration>

namespace merrow::test {

using namespace sip;

namespace {

std::string toStdText(const QString &text)
{
    return text.toStdString();
}

bool isRequestOf(const SipMessage &message, std::string_view method)
{
    return message.isRequest() && message.method() == method;
}

} // namespace

ForeignSipPeer::ForeignSipPeer(const KamailioHarness &kamailio, QString user, QString password, Style style,
                               double toneHz)
    : m_kamailio(kamailio), m_user(std::move(user)), m_style(style), m_toneHz(toneHz),
      m_auth(toStdText(m_user), toStdText(password)),
      m_contact("<sip:" + toStdText(m_user) + "@peer.invalid;transport=ws>")
{}

ForeignSipPeer::~ForeignSipPeer()
{
    if (m_socket)
        m_socket->abort();
    m_media.reset();
}

bool ForeignSipPeer::start()
{
    m_socket = std::make_unique<QWebSocket>();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(m_kamailio.caCertificates());
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_socket->setSslConfiguration(tls);
    QObject::connect(m_socket.get(), &QWebSocket::textMessageReceived, this,
                     [this](const QString &text) { onText(text); });
    QNetworkRequest request(QUrl(m_kamailio.wssUrl()));
    request.setRawHeader("Sec-WebSocket-Protocol", "sip");
    m_socket->open(request);
    if (!waitUntil([&] { return m_socket->state() == QAbstractSocket::ConnectedState; }, kNetworkWait))
        return false;

    const std::string callId = sipRandomToken(12);
    for (std::uint32_t cseq = 1; cseq <= 2; ++cseq) {
        SipMessage reg = SipMessage::makeRequest(
            "REGISTER", "sip:" + toStdText(m_kamailio.host()) + ":" + std::to_string(m_kamailio.port()));
        reg.addHeader("Via", via());
        reg.addHeader("Max-Forwards", "70");
        reg.addHeader("From", "<" + toStdText(m_kamailio.sipUri(m_user)) + ">;tag=" + sipRandomToken(8));
        reg.addHeader("To", "<" + toStdText(m_kamailio.sipUri(m_user)) + ">");
        reg.addHeader("Call-ID", callId);
        reg.addHeader("CSeq", std::to_string(cseq) + " REGISTER");
        reg.addHeader("Contact", m_contact + ";expires=600");
        reg.addHeader("Expires", "600");
        if (cseq > 1)
            m_auth.authorize(reg);
        send(reg);
        auto response = waitForResponse(callId, "REGISTER", cseq);
        if (!response)
            return false;
        if (response->status() == 200) {
            m_auth.reset(); // the INVITE's challenge comes afresh
            return true;
        }
        if (response->status() != 401 || !m_auth.takeChallenge(*response))
            return false;
    }
    return false;
}

std::string ForeignSipPeer::via()
{
    return "SIP/2.0/WSS peer.invalid;branch=z9hG4bK" + sipRandomToken(12) + ";rport";
}

void ForeignSipPeer::send(const SipMessage &message)
{
    m_socket->sendTextMessage(QString::fromStdString(message.serialize()));
}

void ForeignSipPeer::onText(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    auto parsed = SipMessage::parse(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (!parsed.ok())
        return;
    received.push_back(*parsed.message);
    if (parsed.message->isRequest())
        onRequest(*parsed.message);
    else if (m_calling && parsed.message->callId() == m_calling->callId() && parsed.message->cseq())
        onInviteResponse(*parsed.message);
}

std::vector<SipMessage> ForeignSipPeer::requests(std::string_view method) const
{
    std::vector<SipMessage> out;
    for (const auto &m : received)
        if (isRequestOf(m, method))
            out.push_back(m);
    return out;
}

std::optional<SipMessage> ForeignSipPeer::waitForResponse(const std::string &callId, std::string_view method,
                                                          std::uint32_t cseq)
{
    std::optional<SipMessage> found;
    waitUntil(
        [&] {
            for (const auto &m : received) {
                auto c = m.cseq();
                if (m.isResponse() && m.status() >= 200 && m.callId() == callId && c && c->number == cseq
                    && c->method == method)
                    found = m;
            }
            return found.has_value();
        },
        kNetworkWait);
    return found;
}

void ForeignSipPeer::onRequest(const SipMessage &request)
{
    auto respond = [&](int status, const std::string &sdp = {}) {
        SipMessage response = makeResponseTo(request, status, {}, m_dialog ? m_dialog->localTag() : std::string());
        if (status == 200 && !isRequestOf(request, "BYE"))
            response.addHeader("Contact", m_contact);
        if (!sdp.empty())
            response.setBody(sdp, "application/sdp");
        send(response);
    };
    auto to = request.to();
    if (isRequestOf(request, "INVITE") && to && to->tag().empty()) {
        if (m_dialog || m_ringing) {
            SipMessage busy = makeResponseTo(request, 486, {}, sipRandomToken(8));
            send(busy);
            return;
        }
        m_ringing = request;
        SipMessage ringing = makeResponseTo(request, 180, {}, "peer-" + sipRandomToken(6));
        send(ringing);
        return;
    }
    if (isRequestOf(request, "ACK") || !m_dialog || !m_dialog->matches(request))
        return;
    m_dialog->acceptRemoteRequest(request);
    if (isRequestOf(request, "BYE")) {
        respond(200);
        m_dialog.reset();
        return;
    }
    if (!isRequestOf(request, "INVITE") && !isRequestOf(request, "UPDATE")) {
        respond(200);
        return;
    }
    if (reinviteStatus != 200) {
        respond(reinviteStatus);
        return;
    }
    auto offer = SdpSession::parse(request.body());
    auto ours = SdpSession::parse(m_lastSent);
    if (offer && offer->audio() && ours && ours->audio()) {
        ours->setDirection(*ours->audio(), answerDirection(offer->direction(*offer->audio()), SdpDirection::sendrecv));
        ours->bumpVersion();
        m_lastSent = ours->toString();
    }
    respond(200, request.body().empty() ? std::string() : m_lastSent);
}

void ForeignSipPeer::makeMedia()
{
    media::MediaOptions options;
    options.useTestSource = true;
    options.testToneFrequency = m_toneHz;
    options.discardPlayout = true;
    options.addLoopbackCandidates = true;
    m_media = std::make_unique<media::WebRtcMediaSession>(options, media::WebRtcMediaConfig{});
}

std::string ForeignSipPeer::styled(const QString &webrtcbinSdp) const
{
    auto sdp = SdpSession::parse(toStdText(webrtcbinSdp));
    if (!sdp || !sdp->audio())
        return toStdText(webrtcbinSdp);
    // Both wait for their candidates and name the default one in "m=" and "c=".
    useDefaultCandidates(*sdp);
    if (m_style == Style::phone) {
        SdpMedia &audio = *sdp->audio();
        for (const char *name : {"ice-ufrag", "ice-pwd", "fingerprint"}) {
            if (auto value = audio.attribute(name))
                sdp->sessionLines().push_back({'a', std::string(name) + ":" + *value});
            audio.removeAttribute(name);
        }
        for (const char *name : {"mid", "msid", "rtcp-mux-only", "ice-options", "extmap"})
            audio.removeAttribute(name);
        std::erase_if(sdp->sessionLines(), [](const SdpLine &line) {
            return line.type == 'a'
                && (line.value.starts_with("group:") || line.value.starts_with("msid-semantic")
                    || line.value.starts_with("ice-options"));
        });
    }
    return sdp->toString();
}

QString ForeignSipPeer::forOurMedia(std::string_view remote) const
{
    auto sdp = SdpSession::parse(remote);
    if (!sdp)
        return QString::fromUtf8(remote.data(), qsizetype(remote.size()));
    return QString::fromStdString(forMediaEngine(*sdp, m_ourOffer ? &*m_ourOffer : nullptr).toString());
}

SipMessage ForeignSipPeer::newRequest(std::string_view method, const QString &user)
{
    SipMessage request = SipMessage::makeRequest(method, toStdText(m_kamailio.sipUri(user)));
    request.addHeader("Via", via());
    request.addHeader("Max-Forwards", "70");
    request.addHeader("From", "<" + toStdText(m_kamailio.sipUri(m_user)) + ">;tag=" + sipRandomToken(8));
    request.addHeader("To", "<" + toStdText(m_kamailio.sipUri(user)) + ">");
    request.addHeader("Call-ID", sipRandomToken(16));
    request.addHeader("Contact", m_contact);
    request.addHeader("Supported", "timer, replaces");
    return request;
}

void ForeignSipPeer::startCall(const QString &user)
{
    makeMedia();
    const QString offer = startTask(m_media->createOffer()).get(kNetworkWait);
    m_ourOffer = SdpSession::parse(toStdText(offer));
    m_lastSent = styled(offer);
    SipMessage invite = newRequest("INVITE", user);
    invite.addHeader("CSeq", "1 INVITE");
    invite.setBody(m_lastSent, "application/sdp");
    m_calling = invite;
    send(invite);
}

void ForeignSipPeer::onInviteResponse(const SipMessage &response)
{
    SipMessage &invite = *m_calling;
    const std::uint32_t cseq = invite.cseq()->number;
    if (response.status() < 200 || response.cseq()->number != cseq)
        return;
    if (response.status() < 300) {
        m_dialog = SipDialog::fromUacResponse(invite, response);
        m_calling.reset();
        if (!m_dialog) {
            m_callStatus = 400;
            return;
        }
        m_dialog->setLocalContact(m_contact.substr(1, m_contact.size() - 2));
        SipMessage ack = m_dialog->createRequest("ACK", cseq);
        ack.prependHeader("Via", via());
        send(ack);
        m_applying = std::make_unique<TaskProbe<void>>(m_media->setRemoteAnswer(forOurMedia(response.body())));
        m_callStatus = response.status();
        return;
    }
    // A failure is acknowledged in its transaction.
    SipMessage ack = SipMessage::makeRequest("ACK", invite.requestUri());
    ack.addHeader("Via", std::string(invite.header(SipHeaderId::via)));
    ack.addHeader("Max-Forwards", "70");
    ack.addHeader("From", std::string(invite.header(SipHeaderId::from)));
    ack.addHeader("To", std::string(response.header(SipHeaderId::to)));
    ack.addHeader("Call-ID", std::string(invite.callId()));
    ack.addHeader("CSeq", std::to_string(cseq) + " ACK");
    send(ack);
    if ((response.status() == 401 || response.status() == 407) && cseq == 1 && m_auth.takeChallenge(response)) {
        invite.setHeader("CSeq", "2 INVITE");
        invite.setHeader("Via", via());
        m_auth.authorize(invite);
        send(invite);
        return;
    }
    m_calling.reset();
    m_callStatus = response.status();
}

bool ForeignSipPeer::callAnswered()
{
    if (!waitUntil([&] { return m_callStatus != 0; }, kNetworkWait) || m_callStatus != 200 || !m_applying)
        return false;
    return m_applying->wait(kNetworkWait) && !m_applying->error() && meter.attach(*m_media);
}

bool ForeignSipPeer::answer(const std::vector<std::pair<std::string, std::string>> &headers)
{
    if (!waitUntil([&] { return m_ringing.has_value(); }, kNetworkWait))
        return false;
    const SipMessage invite = *m_ringing;
    m_ringing.reset();
    const std::string tag = "peer-" + sipRandomToken(6);
    m_dialog = SipDialog::fromUasRequest(invite, tag, m_contact.substr(1, m_contact.size() - 2));
    if (!m_dialog)
        return false;
    makeMedia();
    const QString answer = startTask(m_media->createAnswer(forOurMedia(invite.body()))).get(kNetworkWait);
    m_lastSent = styled(answer);
    SipMessage ok = makeResponseTo(invite, 200, {}, tag);
    for (const auto &h : invite.headers())
        if (h.id == SipHeaderId::recordRoute)
            ok.addHeader(h.name, h.value);
    ok.addHeader("Contact", m_contact);
    for (const auto &[name, value] : headers)
        ok.addHeader(name, value);
    ok.setBody(m_lastSent, "application/sdp");
    const std::size_t acks = requests("ACK").size();
    send(ok);
    return waitUntil([&] { return requests("ACK").size() > acks; }, kNetworkWait) && meter.attach(*m_media);
}

std::optional<SipMessage> ForeignSipPeer::reinvite(SdpDirection direction)
{
    auto offer = SdpSession::parse(m_lastSent);
    if (!m_dialog || !offer || !offer->audio())
        return std::nullopt;
    SdpMedia &audio = *offer->audio();
    // A browser makes a new offer: the DTLS role open again, whatever it was.
    if (m_style == Style::browser) {
        audio.removeAttribute("setup");
        audio.addAttribute("setup", "actpass");
    }
    offer->setDirection(audio, direction);
    offer->bumpVersion();
    m_lastSent = offer->toString();
    SipMessage request = m_dialog->createRequest("INVITE");
    request.prependHeader("Via", via());
    request.addHeader("Contact", m_contact);
    request.setBody(m_lastSent, "application/sdp");
    send(request);
    const std::uint32_t cseq = request.cseq()->number;
    auto response = waitForResponse(std::string(request.callId()), "INVITE", cseq);
    if (response && response->status() >= 200 && response->status() < 300) {
        SipMessage ack = m_dialog->createRequest("ACK", cseq);
        ack.prependHeader("Via", via());
        send(ack);
    }
    return response;
}

void ForeignSipPeer::bye()
{
    if (!m_dialog)
        return;
    SipMessage request = m_dialog->createRequest("BYE");
    request.prependHeader("Via", via());
    send(request);
    m_dialog.reset();
}

} // namespace merrow::test
