#include "sip/sip_call.h"

#include "sip/sip_transport.h"
#include "sip/sip_user_agent.h"

#include <QRandomGenerator>

#include <charconv>

namespace merrow::sip {

namespace {

constexpr int kMinSessionExpires = 90; // RFC 4028: the smallest interval we accept

constexpr SipOriginator kLocal = SipOriginator::local;
constexpr SipOriginator kRemote = SipOriginator::remote;

std::string toStd(const QString &text) { return text.toStdString(); }
QString fromStd(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

std::optional<int> leadingNumber(std::string_view text)
{
    text = trim(text);
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end == text.data() || value < 0)
        return std::nullopt;
    return value;
}

// "Session-Expires: 120;refresher=uac": the interval and the refresher ("" when not given).
std::optional<std::pair<int, std::string>> sessionExpires(const SipMessage &message)
{
    const std::string_view value = message.header(SipHeaderId::sessionExpires);
    if (value.empty())
        return std::nullopt;
    auto interval = leadingNumber(value.substr(0, value.find(';')));
    if (!interval)
        return std::nullopt;
    SipParams params;
    if (auto semi = value.find(';'); semi != std::string_view::npos)
        parseParams(value.substr(semi), params);
    const std::string *refresher = findParam(params, "refresher");
    return std::pair{*interval, refresher ? toLower(*refresher) : std::string()};
}

bool listsOption(const SipMessage &message, SipHeaderId id, std::string_view option)
{
    for (auto value : message.headerValues(id))
        if (equalsNoCase(trim(value), option))
            return true;
    return false;
}

bool isSdp(const SipMessage &message)
{
    const std::string_view type = message.header(SipHeaderId::contentType);
    return equalsNoCase(trim(type.substr(0, type.find(';'))), "application/sdp");
}

// The media engine's offer, or its answer to `remoteOffer` when one is given, read as SDP; the error
// text when there is none.
QCoro::Task<std::pair<std::optional<SdpSession>, QString>> localDescription(media::MediaSession *media,
                                                                            std::optional<QString> remoteOffer)
{
    QString text;
    QString error;
    try {
        if (!media)
            throw std::runtime_error("no media session");
        // (not a conditional expression: g++ 12 miscompiles co_await inside one)
        if (remoteOffer)
            text = co_await media->createAnswer(*remoteOffer);
        else
            text = co_await media->createOffer();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    if (!error.isEmpty())
        co_return std::pair{std::optional<SdpSession>(), error};
    const QByteArray bytes = text.toUtf8();
    auto sdp = SdpSession::parse(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (!sdp)
        co_return std::pair{std::optional<SdpSession>(), QStringLiteral("the media engine gave no usable description")};
    co_return std::pair{std::move(sdp), QString()};
}

// A response that makes the dialog carries the request's Record-Route (RFC 3261 12.1.1).
SipMessage dialogResponse(const SipMessage &request, int status, const std::string &toTag)
{
    SipMessage response = makeResponseTo(request, status, {}, toTag);
    for (const auto &h : request.headers())
        if (h.id == SipHeaderId::recordRoute)
            response.addHeader(h.name, h.value);
    return response;
}

void addExtraHeaders(SipMessage &message, const QStringList &lines)
{
    for (const QString &line : lines) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        const QString name = line.left(colon).trimmed();
        const QString value = line.mid(colon + 1).trimmed();
        if (!name.isEmpty())
            message.addHeader(toStd(name), toStd(value));
    }
}

} // namespace

// ---- SipSession ----

void SipSession::terminate(const SipTerminateOptions &options) { m_call.terminate(options); }
SipCallDirection SipSession::direction() const { return m_call.direction(); }
QString SipSession::callId() const { return fromStd(m_call.m_invite.callId()); }
QString SipSession::fromTag() const
{
    auto from = m_call.m_invite.from();
    return from ? fromStd(from->tag()) : QString();
}
QString SipSession::toTag() const
{
    if (m_call.m_dialog)
        return fromStd(m_call.m_outgoing ? m_call.m_dialog->remoteTag() : m_call.m_dialog->localTag());
    return m_call.m_outgoing ? QString() : fromStd(m_call.m_localTag);
}
QString SipSession::remoteUser() const { return m_call.remoteUser(); }
bool SipSession::isEstablished() const { return m_call.isEstablished(); }
bool SipSession::refer(const QString &target, const SipReferOptions &options) { return m_call.refer(target, options); }

// ---- SipCall ----

SipCall::SipCall(SipUserAgent *ua, bool outgoing, QObject *parent)
    : QObject(parent), m_ua(ua), m_outgoing(outgoing), m_phase(outgoing ? Phase::calling : Phase::ringing),
      m_auth(toStd(ua->settings().authorizationUser.isEmpty() ? fromStd(ua->uri().userDecoded())
                                                             : ua->settings().authorizationUser),
             toStd(ua->settings().password))
{
}

SipCall::~SipCall()
{
    if (m_media)
        m_media->close();
}

QString SipCall::remoteUser() const
{
    if (m_dialog)
        return fromStd(m_dialog->remoteParty().uri.userDecoded());
    auto party = m_outgoing ? m_invite.to() : m_invite.from();
    return party ? fromStd(party->uri.userDecoded()) : QString();
}

QString SipCall::remoteDisplayName() const
{
    auto party = m_outgoing ? m_invite.to() : m_invite.from();
    return party ? fromStd(party->displayName) : QString();
}

void SipCall::report(SipCallStateKind kind, SipOriginator originator, int status, const QString &reason)
{
    m_state = SipCallState{kind, originator, status, reason, true, false};
    m_ua->log().d(QStringLiteral("SipCall:%1 %2 %3 %4 %5").arg(m_id, toString(kind), toString(originator)).arg(status).arg(reason));
    m_ua->notifyCallState(this, m_state);
}

void SipCall::end(SipCallStateKind kind, SipOriginator originator, int status, const QString &reason)
{
    if (m_phase == Phase::terminated)
        return;
    m_phase = Phase::terminated;
    m_sessionTimer.cancel();
    m_glareTimer.cancel();
    if (!m_inviteBranch.empty() && m_ua->transactions() && !m_cancelPending)
        m_ua->transactions()->cancelClient(m_inviteBranch);
    closeMedia();
    QPointer<SipCall> self(this);
    report(m_ua->m_stoppingCalls ? SipCallStateKind::ended : kind, originator, status, reason);
    if (self)
        m_ua->callEnded(this);
}

void SipCall::closeMedia()
{
    if (m_media)
        m_media->close();
}

void SipCall::watchMedia()
{
    if (!m_media)
        return;
    connect(m_media.get(), &media::MediaSession::failed, this, [this](const QString &reason) {
        m_ua->log().guarded("SipCall:mediaFailed", [&] { mediaFailed(reason); });
    });
}

void SipCall::mediaFailed(const QString &reason)
{
    // A call whose media broke (no ICE path, DTLS failed, a device error) carries no sound: end it
    // rather than leave both sides in a silent call.
    if (m_phase == Phase::terminated)
        return;
    fail(QStringLiteral("media"), reason);
    const QString cause = QStringLiteral("WebRTC Error");
    switch (m_phase) {
    case Phase::calling:
    case Phase::early:
        m_cancelPending = true;
        sendCancel();
        end(SipCallStateKind::failed, kLocal, 0, cause);
        return;
    case Phase::ringing:
    case Phase::answering:
        if (m_inviteServer)
            m_inviteServer->respond(488, {}, m_localTag);
        end(SipCallStateKind::failed, kLocal, 488, cause);
        return;
    case Phase::waitingAck:
    case Phase::established:
        sendBye({});
        end(SipCallStateKind::ended, kLocal, 0, cause);
        return;
    case Phase::terminated:
        return;
    }
}

void SipCall::fail(const QString &where, const QString &error)
{
    m_ua->log().e(QStringLiteral("SipCall:") + where + QStringLiteral(": ") + error);
}

void SipCall::addCommonHeaders(SipMessage &message, bool withContact) const
{
    if (withContact && !message.hasHeader(SipHeaderId::contact))
        message.addHeader("Contact", "<" + toStd(m_ua->contactUri()) + ">");
    message.setHeader("Allow", m_ua->allowHeader());
    message.setHeader("Supported", "timer, replaces");
    const QString &agent = m_ua->settings().userAgent;
    if (!agent.isEmpty() && message.isRequest() && !message.hasHeader(SipHeaderId::userAgent))
        message.addHeader("User-Agent", toStd(agent));
}

void SipCall::setDialog(SipDialog dialog)
{
    dialog.setLocalContact(toStd(m_ua->contactUri()));
    m_dialog = std::move(dialog);
}

bool SipCall::belongsTo(const SipMessage &message) const { return m_dialog && m_dialog->matches(message); }

std::string SipCall::localSdpText(bool bump)
{
    if (!m_localSdp)
        return {};
    if (SdpMedia *audio = m_localSdp->audio()) {
        SdpDirection direction = SdpDirection::sendrecv;
        if (m_localHold)
            direction = m_remoteHold ? SdpDirection::inactive : SdpDirection::sendonly;
        else if (m_remoteHold)
            direction = SdpDirection::recvonly;
        m_localSdp->setDirection(*audio, direction);
    }
    if (bump)
        m_localSdp->setVersion(++m_sdpVersion);
    return m_localSdp->toString();
}

// ---- outgoing ----

void SipCall::startOutgoing(const SipUri &target, const SipCallOptions &options)
{
    m_options = options;
    m_invite = m_ua->newRequest("INVITE", target);
    m_id = fromStd(m_invite.callId()) + fromStd(m_invite.from()->tag());
    m_media = m_ua->createMedia(options);
    watchMedia();
    QPointer<SipCall> self(this);
    // The call is reported once call() has returned to its caller.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self || self->m_phase == Phase::terminated)
                return;
            self->report(SipCallStateKind::initiation, kLocal);
            if (self && self->m_phase != Phase::terminated)
                self->makeOffer(self);
        },
        Qt::QueuedConnection);
}

QCoro::Task<> SipCall::makeOffer(QPointer<SipCall> self)
{
    auto [sdp, error] = co_await localDescription(m_media.get(), std::nullopt);
    if (!self || m_phase == Phase::terminated)
        co_return;
    if (!sdp) {
        fail(QStringLiteral("makeOffer"), error);
        end(SipCallStateKind::failed, kLocal, 0, QStringLiteral("WebRTC Error"));
        co_return;
    }
    m_localSdp = std::move(*sdp);
    m_sdpVersion = std::strtoull(m_localSdp->originVersion().c_str(), nullptr, 10);
    m_ua->log().guarded("SipCall:sendInvite", [&] { sendInvite(); });
}

void SipCall::sendInvite()
{
    if (!m_ua->transactions()) {
        end(SipCallStateKind::failed, kLocal, 0, QStringLiteral("Connection Error"));
        return;
    }
    SipMessage request = m_invite;
    request.removeHeader(SipHeaderId::via);
    addCommonHeaders(request, true);
    request.removeHeader(SipHeaderId::sessionExpires);
    request.removeHeader(SipHeaderId::minSE);
    if (m_options.sessionTimersExpires > 0) {
        request.addHeader("Session-Expires", std::to_string(std::max(m_options.sessionTimersExpires, m_minSE)));
        if (m_minSE > kMinSessionExpires)
            request.addHeader("Min-SE", std::to_string(m_minSE));
    }
    if (m_invite.header(SipHeaderId::contentType).empty()) {
        addExtraHeaders(request, m_options.extraHeaders);
        request.setBody(localSdpText(false), "application/sdp");
    }
    if (m_auth.hasChallenge())
        m_auth.authorize(request);
    m_invite = request;
    QPointer<SipCall> self(this);
    m_inviteBranch = m_ua->transactions()->sendRequest(request, [self](const SipClientEvent &event) {
        if (self)
            self->m_ua->log().guarded("SipCall:inviteResponse", [&] { self->handleInviteEvent(event); });
    });
}

void SipCall::handleInviteEvent(const SipClientEvent &event)
{
    const int status = event.status;
    if (!event.response) {
        if (m_phase == Phase::calling || m_phase == Phase::early)
            end(SipCallStateKind::failed, kLocal, status,
                status == 408 ? QStringLiteral("Request Timeout") : QStringLiteral("Connection Error"));
        return;
    }
    const SipMessage &response = *event.response;
    if (status < 200) {
        if (status == 100)
            return;
        const bool first = !m_provisional;
        m_provisional = true;
        if (m_cancelPending) {
            if (first)
                sendCancel();
            return;
        }
        if (m_phase == Phase::terminated)
            return;
        m_phase = Phase::early;
        report(SipCallStateKind::progress, kRemote, status, fromStd(response.reason()));
        return;
    }
    if (status < 300) {
        handle2xx(response);
        return;
    }
    if (m_phase == Phase::terminated)
        return; // cancelled: the 487 was acknowledged by the transaction
    auto retry = [&] {
        auto cseq = m_invite.cseq();
        m_invite.setHeader(SipHeaderId::cseq, std::to_string(cseq ? cseq->number + 1 : 2) + " INVITE");
        m_provisional = false;
        sendInvite();
    };
    if ((status == 401 || status == 407) && m_auth.takeChallenge(response)) {
        retry();
        return;
    }
    if (status == 422 && m_options.sessionTimersExpires > 0) {
        auto minSE = leadingNumber(response.header(SipHeaderId::minSE));
        if (minSE && *minSE > m_minSE && *minSE <= 3600) {
            m_minSE = *minSE;
            retry();
            return;
        }
    }
    end(SipCallStateKind::failed, kRemote, status, fromStd(response.reason()));
}

void SipCall::handle2xx(const SipMessage &response)
{
    auto dialog = SipDialog::fromUacResponse(m_invite, response);
    if (!dialog) {
        fail(QStringLiteral("handle2xx"), QStringLiteral("a 2xx without Contact or tags"));
        if (m_phase != Phase::terminated)
            end(SipCallStateKind::failed, kRemote, response.status(), QStringLiteral("Bad Response"));
        return;
    }
    auto cseq = m_invite.cseq();
    SipMessage ack = dialog->createRequest("ACK", cseq ? cseq->number : 1);
    ack.prependHeader("Via", m_ua->transport()->newVia());
    m_ua->transport()->send(ack);
    m_lastAck = ack;
    m_last2xx = response;
    setDialog(std::move(*dialog));
    if (m_phase == Phase::terminated) {
        // The 200 crossed our CANCEL (or we hung up meanwhile): acknowledge it, then end it.
        sendBye({});
        return;
    }
    m_phase = Phase::established;
    startSessionTimer(response, true);
    applyAnswer(QPointer<SipCall>(this), fromStd(response.body()));
}

QCoro::Task<> SipCall::applyAnswer(QPointer<SipCall> self, QString sdp)
{
    const QByteArray text = sdp.toUtf8();
    auto parsed = SdpSession::parse(std::string_view(text.constData(), std::size_t(text.size())));
    QString error;
    if (!parsed || !parsed->audio()) {
        error = QStringLiteral("no usable SDP answer");
    } else {
        m_remoteSdp = *parsed;
        try {
            if (!m_media)
                throw std::runtime_error("no media session");
            co_await m_media->setRemoteAnswer(sdp);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        } catch (...) {
            error = QStringLiteral("unknown error");
        }
    }
    if (!self || m_phase == Phase::terminated)
        co_return;
    if (!error.isEmpty()) {
        fail(QStringLiteral("applyAnswer"), error);
        sendBye({});
        end(SipCallStateKind::failed, kLocal, 488, QStringLiteral("Bad Media Description"));
        co_return;
    }
    report(SipCallStateKind::accepted, kRemote, 200, QStringLiteral("OK"));
    if (self && m_phase != Phase::terminated)
        report(SipCallStateKind::confirmed, kLocal);
}

void SipCall::handleRetransmitted2xx(const SipMessage &response)
{
    auto cseq = response.cseq();
    auto to = response.to();
    if (!cseq || !to)
        return;
    if (m_dialog && m_lastAck && to->tag() == m_dialog->remoteTag()) {
        if (m_lastAck->cseq() && m_lastAck->cseq()->number == cseq->number)
            m_ua->transport()->send(*m_lastAck); // our ACK was lost
        return;
    }
    // A 2xx from another branch of a forked INVITE: acknowledge it and end that dialog.
    if (cseq->method != "INVITE" || !m_outgoing)
        return;
    auto other = SipDialog::fromUacResponse(m_invite, response);
    if (!other)
        return;
    SipMessage ack = other->createRequest("ACK", cseq->number);
    ack.prependHeader("Via", m_ua->transport()->newVia());
    m_ua->transport()->send(ack);
    other->setLocalContact(toStd(m_ua->contactUri()));
    m_ua->transactions()->sendRequest(other->createRequest("BYE"), {});
}

void SipCall::sendCancel()
{
    if (!m_provisional || m_inviteBranch.empty() || !m_ua->transactions())
        return; // sent when the first provisional response arrives
    m_ua->transactions()->sendCancel(m_inviteBranch, {});
}

// ---- incoming ----

void SipCall::startIncoming(std::shared_ptr<SipServerTransaction> transaction, SipCall *replaced)
{
    m_inviteServer = std::move(transaction);
    m_invite = m_inviteServer->request();
    m_replaces = replaced;
    m_localTag = sipRandomToken(10);
    auto from = m_invite.from();
    m_id = fromStd(m_invite.callId()) + fromStd(from ? from->tag() : std::string());
    setDialog(*SipDialog::fromUasRequest(m_invite, m_localTag, toStd(m_ua->contactUri())));
    m_remoteSdp = SdpSession::parse(m_invite.body());

    m_inviteServer->respond(100);
    SipMessage ringing = dialogResponse(m_invite, 180, m_localTag);
    addCommonHeaders(ringing, true);
    m_inviteServer->respond(ringing);

    QPointer<SipCall> self(this);
    report(SipCallStateKind::initiation, kRemote);
    if (self && replaced && m_phase == Phase::ringing)
        answer(replaced->m_options);
}

bool SipCall::answer(const SipCallOptions &options)
{
    if (m_outgoing || m_phase != Phase::ringing)
        return false;
    m_ua->log().d(QStringLiteral("SipCall:answer"));
    m_options = options;
    m_phase = Phase::answering;
    // The media is made with the options the call is answered with (devices, test source).
    m_media = m_ua->createMedia(options);
    watchMedia();
    makeAnswer(QPointer<SipCall>(this));
    return true;
}

QCoro::Task<> SipCall::makeAnswer(QPointer<SipCall> self)
{
    auto [sdp, error] = co_await localDescription(m_media.get(), fromStd(m_invite.body()));
    if (!self || m_phase != Phase::answering)
        co_return;
    if (!sdp) {
        fail(QStringLiteral("makeAnswer"), error);
        m_inviteServer->respond(488, {}, m_localTag);
        end(SipCallStateKind::failed, kLocal, 488, QStringLiteral("Bad Media Description"));
        co_return;
    }
    m_localSdp = std::move(*sdp);
    m_sdpVersion = std::strtoull(m_localSdp->originVersion().c_str(), nullptr, 10);

    SipMessage ok = dialogResponse(m_invite, 200, m_localTag);
    addCommonHeaders(ok, true);
    startSessionTimer(m_invite, false);
    addSessionTimerHeaders(ok);
    addExtraHeaders(ok, m_options.extraHeaders);
    ok.setBody(localSdpText(false), "application/sdp");
    m_phase = Phase::waitingAck;
    m_inviteServer.reset();
    m_ua->transactions()->send2xxUntilAck(ok, [self] {
        if (!self || self->m_phase != Phase::waitingAck)
            return;
        self->sendBye({});
        self->end(SipCallStateKind::ended, kLocal, 408, QStringLiteral("No ACK"));
    });
    report(SipCallStateKind::accepted, kLocal, 200, QStringLiteral("OK"));
}

void SipCall::receiveAck(const SipMessage &ack)
{
    auto cseq = ack.cseq();
    if (!cseq)
        return;
    if (m_pendingReinvite) {
        auto reinvite = m_pendingReinvite->request().cseq();
        if (reinvite && reinvite->number == cseq->number)
            m_pendingReinvite.reset();
        return;
    }
    auto inviteCseq = m_invite.cseq();
    if (m_phase != Phase::waitingAck || !inviteCseq || cseq->number != inviteCseq->number)
        return;
    m_phase = Phase::established;
    QPointer<SipCall> self(this);
    report(SipCallStateKind::confirmed, kRemote);
    if (self && m_replaces && !m_replaces->isEnded())
        m_replaces->terminate({});
}

void SipCall::receiveCancel(const std::shared_ptr<SipServerTransaction> &transaction)
{
    transaction->respond(200);
    if (m_phase != Phase::ringing && m_phase != Phase::answering)
        return;
    if (m_inviteServer)
        m_inviteServer->respond(487, {}, m_localTag);
    end(SipCallStateKind::failed, kRemote, 487, QStringLiteral("Canceled"));
}

// ---- ending ----

void SipCall::terminate(const SipTerminateOptions &options)
{
    m_ua->log().d(QStringLiteral("SipCall:terminate %1").arg(options.statusCode));
    switch (m_phase) {
    case Phase::terminated:
        return;
    case Phase::calling:
    case Phase::early:
        m_cancelPending = true;
        sendCancel();
        end(SipCallStateKind::failed, kLocal, 0, QStringLiteral("Canceled"));
        return;
    case Phase::ringing:
    case Phase::answering: {
        const int status = options.statusCode >= 300 && options.statusCode <= 699 ? options.statusCode : 480;
        SipMessage response = makeResponseTo(m_invite, status, toStd(options.reasonPhrase), m_localTag);
        addExtraHeaders(response, options.extraHeaders);
        if (m_inviteServer)
            m_inviteServer->respond(response);
        end(SipCallStateKind::failed, kLocal, status, fromStd(sipReasonPhrase(status)));
        return;
    }
    case Phase::waitingAck:
    case Phase::established:
        sendBye(options);
        end(SipCallStateKind::ended, kLocal, 0, QStringLiteral("Terminated"));
        return;
    }
}

void SipCall::sendBye(const SipTerminateOptions &options)
{
    if (!m_dialog || !m_ua->transactions())
        return;
    SipMessage bye = m_dialog->createRequest("BYE");
    addExtraHeaders(bye, options.extraHeaders);
    if (!m_ua->settings().userAgent.isEmpty())
        bye.addHeader("User-Agent", toStd(m_ua->settings().userAgent));
    m_ua->transactions()->sendRequest(bye, {});
}

void SipCall::receiveBye(const std::shared_ptr<SipServerTransaction> &transaction)
{
    transaction->respond(200);
    if (m_inviteServer && !m_inviteServer->isCompleted())
        m_inviteServer->respond(487, {}, m_localTag);
    end(SipCallStateKind::ended, kRemote, 0, QStringLiteral("BYE"));
}

// ---- in the dialog ----

void SipCall::receiveRequest(const std::shared_ptr<SipServerTransaction> &transaction)
{
    const SipMessage &request = transaction->request();
    const std::string method(request.method());
    if (method == "NOTIFY") {
        receiveNotify(transaction);
        return;
    }
    if (m_phase == Phase::terminated) {
        transaction->respond(481);
        return;
    }
    if (!m_dialog->acceptRemoteRequest(request)) {
        transaction->respond(500, "Request Out Of Order");
        return;
    }
    if (method == "BYE")
        receiveBye(transaction);
    else if (method == "INVITE" || method == "UPDATE")
        receiveReinvite(transaction, method == "UPDATE");
    else if (method == "REFER")
        receiveRefer(transaction);
    else if (method == "INFO" || method == "OPTIONS")
        transaction->respond(200);
    else
        transaction->respond(405);
}

void SipCall::receiveReinvite(const std::shared_ptr<SipServerTransaction> &transaction, bool isUpdate)
{
    const SipMessage &request = transaction->request();
    if (m_phase != Phase::established || m_pendingReinvite) {
        // Our 2xx or an earlier re-INVITE still waits for its ACK (RFC 3261 14.2).
        SipMessage response = makeResponseTo(request, 500, {});
        response.addHeader("Retry-After", std::to_string(QRandomGenerator::global()->bounded(1, 10)));
        transaction->respond(response);
        return;
    }
    if (m_reinvitePending && !request.body().empty()) {
        transaction->respond(491); // glare: both sides offered at once
        return;
    }
    if (auto expires = sessionExpires(request); expires && expires->first < kMinSessionExpires) {
        SipMessage response = makeResponseTo(request, 422, {});
        response.addHeader("Min-SE", std::to_string(kMinSessionExpires));
        transaction->respond(response);
        return;
    }
    std::optional<SdpSession> offer;
    if (!request.body().empty()) {
        offer = isSdp(request) ? SdpSession::parse(request.body()) : std::nullopt;
        if (!offer || !offer->audio()) {
            transaction->respond(488);
            return;
        }
    }
    m_dialog->updateRemoteTarget(request);
    bool holdChanged = false;
    if (offer) {
        const SdpDirection remote = offer->direction(*offer->audio());
        const bool remoteHold = remote == SdpDirection::sendonly || remote == SdpDirection::inactive;
        holdChanged = remoteHold != m_remoteHold;
        m_remoteHold = remoteHold;
        m_remoteSdp = std::move(offer);
        // Our answer says recvonly (or inactive): nothing may be sent while the far end holds.
        if (holdChanged && m_media)
            m_media->setRemoteHold(remoteHold);
    }
    SipMessage ok = makeResponseTo(request, 200, {});
    addCommonHeaders(ok, true);
    startSessionTimer(request, false);
    addSessionTimerHeaders(ok);
    if (!request.body().empty() || !isUpdate)
        ok.setBody(localSdpText(holdChanged), "application/sdp");
    if (isUpdate) {
        transaction->respond(ok);
    } else {
        m_pendingReinvite = transaction;
        QPointer<SipCall> self(this);
        m_ua->transactions()->send2xxUntilAck(ok, [self] {
            if (!self || self->m_phase == Phase::terminated)
                return;
            self->m_pendingReinvite.reset();
            self->sendBye({});
            self->end(SipCallStateKind::ended, kLocal, 408, QStringLiteral("No ACK"));
        });
    }
    if (holdChanged)
        report(m_remoteHold ? SipCallStateKind::hold : SipCallStateKind::unhold, kRemote);
}

void SipCall::receiveRefer(const std::shared_ptr<SipServerTransaction> &transaction)
{
    // Transfers are driven by this side only: a REFER from the far end is declined and reported.
    transaction->respond(603);
    report(SipCallStateKind::refer, kRemote);
}

void SipCall::receiveNotify(const std::shared_ptr<SipServerTransaction> &transaction)
{
    const SipMessage &request = transaction->request();
    const bool referEvent = request.header(SipHeaderId::event).substr(0, 5) == "refer";
    if (!referEvent || (m_referBranch.empty() && !m_transferred)) {
        transaction->respond(481);
        return;
    }
    transaction->respond(200);
    m_ua->log().d(QStringLiteral("SipCall:transfer progress: ") + fromStd(request.body()).section(QLatin1Char('\n'), 0, 0).trimmed());
    if (request.header(SipHeaderId::subscriptionState).substr(0, 10) == "terminated") {
        m_transferred = false;
        m_referBranch.clear();
    }
}

void SipCall::sendReinvite(bool refreshOnly)
{
    if (m_phase != Phase::established || !m_ua->transactions())
        return;
    if (m_reinvitePending || m_pendingReinvite || m_glareTimer.isActive()) {
        if (!refreshOnly)
            m_reinviteWanted = true; // sent when the running one is done
        return;
    }
    m_reinviteWanted = false;
    SipMessage request = m_dialog->createRequest("INVITE");
    addCommonHeaders(request, true);
    addSessionTimerHeaders(request);
    request.setBody(localSdpText(!refreshOnly), "application/sdp");
    m_reinvitePending = true;
    QPointer<SipCall> self(this);
    m_reinviteBranch = m_ua->transactions()->sendRequest(request, [self, request, refreshOnly](const SipClientEvent &event) {
        if (self)
            self->m_ua->log().guarded("SipCall:reinviteResponse", [&] { self->handleReinviteEvent(event, request, refreshOnly); });
    });
}

void SipCall::handleReinviteEvent(const SipClientEvent &event, SipMessage request, bool refreshOnly)
{
    if (!event.isFinal())
        return;
    m_reinvitePending = false;
    m_reinviteBranch.clear();
    if (m_phase == Phase::terminated)
        return;
    const int status = event.status;
    if (status >= 200 && status < 300 && event.response) {
        const SipMessage &response = *event.response;
        auto cseq = request.cseq();
        SipMessage ack = m_dialog->createRequest("ACK", cseq ? cseq->number : 1);
        ack.prependHeader("Via", m_ua->transport()->newVia());
        m_ua->transport()->send(ack);
        m_lastAck = ack;
        m_dialog->updateRemoteTarget(response);
        if (auto answer = SdpSession::parse(response.body()); answer && answer->audio())
            m_remoteSdp = std::move(answer);
        startSessionTimer(response, true);
    } else if (status == 491) {
        // Glare: try again after a random while; the Call-ID's owner waits 2.1-4 s, the other 0-2 s.
        const int delay = m_outgoing ? QRandomGenerator::global()->bounded(210, 401) * 10
                                     : QRandomGenerator::global()->bounded(0, 201) * 10;
        m_ua->log().d(QStringLiteral("SipCall:re-INVITE glare, retrying in %1 ms").arg(delay));
        QPointer<SipCall> self(this);
        m_glareTimer = m_ua->time().timers->singleShot(Millis(delay), this, [self, refreshOnly] {
            if (self)
                self->m_ua->log().guarded("SipCall:glareRetry", [&] { self->sendReinvite(refreshOnly); });
        });
        return;
    } else if (status == 422 && event.response) {
        auto minSE = leadingNumber(event.response->header(SipHeaderId::minSE));
        if (minSE && *minSE > m_minSE && *minSE <= 3600) {
            m_minSE = *minSE;
            m_sessionInterval = std::max(m_sessionInterval, m_minSE);
            sendReinvite(refreshOnly);
            return;
        }
    } else if (status == 481 || status == 408) {
        // The dialog is gone at the far end (RFC 3261 14.1).
        sendBye({});
        end(SipCallStateKind::ended, kRemote, status, fromStd(event.reason));
        return;
    } else if (status == 0) {
        // The connection dropped: the target refresh after reconnecting carries what is owed.
        if (!refreshOnly)
            m_reinviteWanted = true;
        return;
    } else {
        fail(QStringLiteral("re-INVITE"), QStringLiteral("refused with %1").arg(status));
    }
    if (m_reinviteWanted)
        sendReinvite(false);
}

void SipCall::transportRestored()
{
    if (m_phase != Phase::established)
        return;
    // A target refresh tells the far end (through the proxy) how to reach us on the new connection.
    m_ua->log().d(QStringLiteral("SipCall:transportRestored"));
    sendReinvite(!m_reinviteWanted);
}

// ---- hold, mute, transfer, DTMF ----

bool SipCall::hold() { return setLocalHold(true); }
bool SipCall::unhold() { return setLocalHold(false); }

bool SipCall::setLocalHold(bool onHold)
{
    if (m_phase != Phase::established || m_localHold == onHold)
        return false;
    m_localHold = onHold;
    if (m_media)
        m_media->setHold(onHold);
    QPointer<SipCall> self(this);
    report(onHold ? SipCallStateKind::hold : SipCallStateKind::unhold, kLocal);
    if (self)
        sendReinvite(false);
    return true;
}

void SipCall::mute(bool audio, bool video)
{
    bool changed = false;
    if (audio && !m_audioMuted) {
        m_audioMuted = true;
        if (m_media)
            m_media->setMuted(true);
        changed = true;
    }
    if (video && !m_videoMuted) {
        m_videoMuted = true;
        changed = true;
    }
    if (!changed || m_phase == Phase::terminated)
        return;
    m_state = SipCallState{SipCallStateKind::muted, kLocal, 0, {}, audio, video};
    m_ua->notifyCallState(this, m_state);
}

void SipCall::unmute(bool audio, bool video)
{
    bool changed = false;
    if (audio && m_audioMuted) {
        m_audioMuted = false;
        if (m_media)
            m_media->setMuted(false);
        changed = true;
    }
    if (video && m_videoMuted) {
        m_videoMuted = false;
        changed = true;
    }
    if (!changed || m_phase == Phase::terminated)
        return;
    m_state = SipCallState{SipCallStateKind::unmuted, kLocal, 0, {}, audio, video};
    m_ua->notifyCallState(this, m_state);
}

bool SipCall::refer(const QString &target, const SipReferOptions &options)
{
    if (m_phase != Phase::established || !m_ua->transactions())
        return false;
    auto uri = m_ua->targetUri(target);
    if (!uri)
        return false;
    uri->headers.clear();
    std::string referTo = "<" + uri->toString();
    if (options.replaces) {
        const std::string replaces = toStd(options.replaces->callId) + ";to-tag=" + toStd(options.replaces->toTag)
                                     + ";from-tag=" + toStd(options.replaces->fromTag);
        referTo += "?Replaces=" + sipEscapeHeaderValue(replaces);
    }
    referTo += ">";
    SipMessage request = m_dialog->createRequest("REFER");
    addCommonHeaders(request, true);
    request.addHeader("Refer-To", referTo);
    addExtraHeaders(request, options.extraHeaders);
    m_ua->log().d(QStringLiteral("SipCall:refer ") + fromStd(referTo));
    m_referResult = options.onResult;
    QPointer<SipCall> self(this);
    m_referBranch = m_ua->transactions()->sendRequest(request, [self](const SipClientEvent &event) {
        if (!self || !event.isFinal())
            return;
        self->m_ua->log().guarded("SipCall:referResponse", [&] {
            auto done = std::move(self->m_referResult);
            self->m_referResult = nullptr;
            const bool accepted = event.status >= 200 && event.status < 300;
            if (!accepted)
                self->m_referBranch.clear();
            if (accepted && self->m_phase == Phase::established) {
                // The far end takes the call over: this session is done.
                self->m_transferred = true;
                self->sendBye({});
                self->end(SipCallStateKind::ended, kLocal, 0, QStringLiteral("Transferred"));
            }
            if (done)
                done(event.status);
        });
    });
    return true;
}

bool SipCall::sendDtmf(const QString &tones)
{
    if (m_phase != Phase::established || !m_media)
        return false;
    return m_media->sendDtmf(tones);
}

// ---- session timers ----

void SipCall::addSessionTimerHeaders(SipMessage &message) const
{
    message.removeHeader(SipHeaderId::sessionExpires);
    if (m_sessionInterval <= 0)
        return;
    // In a request we send, "uac" is us; in a response, "uac" is the far end.
    const bool uacRefreshes = message.isRequest() ? m_weRefresh : !m_weRefresh;
    message.addHeader("Session-Expires", std::to_string(m_sessionInterval) + ";refresher=" + (uacRefreshes ? "uac" : "uas"));
    if (message.isRequest() && m_minSE > kMinSessionExpires)
        message.setHeader("Min-SE", std::to_string(m_minSE));
    if (message.isResponse() && uacRefreshes)
        message.setHeader("Require", "timer");
}

void SipCall::startSessionTimer(const SipMessage &message, bool weAreUac)
{
    auto expires = sessionExpires(message);
    if (weAreUac) {
        // The 2xx decides; without Session-Expires there is no session timer.
        if (!expires) {
            m_sessionInterval = 0;
        } else {
            m_sessionInterval = expires->first;
            m_weRefresh = expires->second != "uas";
        }
    } else if (expires) {
        m_sessionInterval = std::max(expires->first, kMinSessionExpires);
        if (!expires->second.empty())
            m_weRefresh = expires->second == "uas";
        else
            m_weRefresh = !listsOption(message, SipHeaderId::supported, "timer");
    } else if (m_options.sessionTimersExpires > 0 && m_ua->settings().sessionTimers) {
        m_sessionInterval = std::max(m_options.sessionTimersExpires, kMinSessionExpires);
        m_weRefresh = true;
    } else {
        m_sessionInterval = 0;
    }
    armSessionTimer();
}

void SipCall::armSessionTimer()
{
    m_sessionTimer.cancel();
    if (m_sessionInterval <= 0 || m_phase == Phase::terminated)
        return;
    const Millis interval = std::chrono::seconds(m_sessionInterval);
    const Millis delay = m_weRefresh ? interval / 2 : interval - std::min<Millis>(std::chrono::seconds(32), interval / 3);
    QPointer<SipCall> self(this);
    m_sessionTimer = m_ua->time().timers->singleShot(delay, this, [self] {
        if (!self)
            return;
        self->m_ua->log().guarded("SipCall:sessionTimer", [&] {
            if (self->m_weRefresh)
                self->sendReinvite(true);
            else
                self->sessionExpired();
        });
    });
}

void SipCall::sessionExpired()
{
    m_ua->log().w(QStringLiteral("SipCall:session expired: no refresh arrived"));
    SipTerminateOptions options;
    options.extraHeaders << QStringLiteral("Reason: SIP ;cause=408 ;text=\"Session Timer Expired\"");
    sendBye(options);
    end(SipCallStateKind::ended, kLocal, 408, QStringLiteral("Session Timer Expired"));
}

// ---- the user agent's side of calls: placing them and routing requests to them ----

SipCall *SipUserAgent::call(const QString &target, const SipCallOptions &options)
{
    m_log.d(QStringLiteral("SipUserAgent:call"));
    if (!m_started || !isConnected()) {
        m_log.e(QStringLiteral("SipUserAgent:call: the transport is not connected, no call placed"));
        return nullptr;
    }
    if (!m_mediaEngine) {
        m_log.e(QStringLiteral("SipUserAgent:call: no media engine, no call placed"));
        return nullptr;
    }
    auto uri = targetUri(target);
    if (!uri) {
        m_log.e(QStringLiteral("SipUserAgent:call: not a usable target"));
        return nullptr;
    }
    auto entry = std::make_unique<CallEntry>();
    entry->call.reset(new SipCall(this, true, nullptr));
    SipCall *call = entry->call.get();
    m_calls.push_back(std::move(entry));
    call->startOutgoing(*uri, options);
    return call;
}

std::vector<SipCall *> SipUserAgent::calls() const
{
    std::vector<SipCall *> out;
    for (const auto &entry : m_calls)
        if (!entry->call->isEnded())
            out.push_back(entry->call.get());
    return out;
}

std::unique_ptr<media::MediaSession> SipUserAgent::createMedia(const SipCallOptions &options)
{
    if (!m_mediaEngine)
        return nullptr;
    media::MediaOptions media = options.media;
    if (media.stunServers.isEmpty())
        media.stunServers = m_settings.iceServers;
    try {
        return m_mediaEngine->createSession(media);
    } catch (const std::exception &error) {
        m_log.e(QStringLiteral("SipUserAgent:createMedia: ") + QString::fromUtf8(error.what()));
    }
    return nullptr;
}

void SipUserAgent::callEnded(SipCall *call)
{
    // An ended call lingers a while: late requests of its dialog (a NOTIFY after a transfer, a
    // repeated BYE) still find it, and holders of its pointer see it ended rather than dangling.
    for (auto &entry : m_calls) {
        if (entry->call.get() != call)
            continue;
        entry->reap = m_time.timers->singleShot(m_settings.timers.timeout(), this, [this, call] {
            std::erase_if(m_calls, [call](const std::unique_ptr<CallEntry> &e) { return e->call.get() == call; });
        });
        return;
    }
}

SipCall *SipUserAgent::findCall(const SipMessage &message) const
{
    for (const auto &entry : m_calls)
        if (entry->call->belongsTo(message))
            return entry->call.get();
    return nullptr;
}

void SipUserAgent::installCallHandlers()
{
    auto guard = [this](const char *label, void (SipUserAgent::*handler)(const std::shared_ptr<SipServerTransaction> &)) {
        return [this, label, handler](const std::shared_ptr<SipServerTransaction> &transaction) {
            m_log.guarded(label, [&] { (this->*handler)(transaction); });
        };
    };
    setRequestHandler("INVITE", guard("SipUserAgent:invite", &SipUserAgent::handleInvite));
    setRequestHandler("ACK", guard("SipUserAgent:ack", &SipUserAgent::handleAck));
    setRequestHandler("CANCEL", guard("SipUserAgent:cancel", &SipUserAgent::handleCancel));
    for (const char *method : {"BYE", "UPDATE", "REFER", "NOTIFY", "INFO"})
        setRequestHandler(method, guard("SipUserAgent:inDialog", &SipUserAgent::handleInDialog));
}

void SipUserAgent::handleInvite(const std::shared_ptr<SipServerTransaction> &transaction)
{
    const SipMessage &request = transaction->request();
    auto to = request.to();
    if (to && !to->tag().empty()) {
        handleInDialog(transaction);
        return;
    }
    m_log.d(QStringLiteral("SipUserAgent:handleInvite"));
    const std::string toTag = sipRandomToken(10);
    auto refuse = [&](int status, std::string_view header = {}, std::string_view value = {}) {
        SipMessage response = makeResponseTo(request, status, {}, toTag);
        if (!header.empty())
            response.addHeader(header, value);
        transaction->respond(response);
    };
    if (!m_started || m_stopping || !m_mediaEngine) {
        refuse(503);
        return;
    }
    // A repeat of an INVITE we already took (another branch, the same dialog-forming request).
    auto from = request.from();
    for (SipCall *existing : calls()) {
        if (!existing->m_outgoing && existing->m_invite.callId() == request.callId() && from
            && existing->m_invite.from() && existing->m_invite.from()->tag() == from->tag()) {
            refuse(482);
            return;
        }
    }
    SipCall *replaced = nullptr;
    if (request.hasHeader(SipHeaderId::replaces)) {
        // "call-id;to-tag=ours;from-tag=theirs": one of our established dialogs, else 481.
        const std::string_view value = request.header(SipHeaderId::replaces);
        const auto semi = value.find(';');
        SipParams params;
        const std::string callId(trim(value.substr(0, semi)));
        if (semi != std::string_view::npos)
            parseParams(value.substr(semi), params);
        const std::string *toTagParam = findParam(params, "to-tag");
        const std::string *fromTagParam = findParam(params, "from-tag");
        for (SipCall *candidate : calls()) {
            const auto &dialog = candidate->m_dialog;
            if (dialog && candidate->isEstablished() && toTagParam && fromTagParam && dialog->callId() == callId
                && dialog->localTag() == *toTagParam && dialog->remoteTag() == *fromTagParam)
                replaced = candidate;
        }
        if (!replaced) {
            refuse(481);
            return;
        }
    }
    if (request.body().empty() || !isSdp(request)) {
        refuse(488, "Warning", "399 merrow \"no session description\"");
        return;
    }
    auto offer = SdpSession::parse(request.body());
    if (!offer) {
        refuse(488, "Warning", "399 merrow \"unreadable session description\"");
        return;
    }
    if (!offer->audio()) {
        refuse(488, "Warning", "304 merrow \"no audio\"");
        return;
    }
    if (auto expires = sessionExpires(request); expires && expires->first < kMinSessionExpires) {
        refuse(422, "Min-SE", std::to_string(kMinSessionExpires));
        return;
    }
    if (!SipDialog::fromUasRequest(request, toTag, toStd(m_settings.contactUri))) {
        refuse(400);
        return;
    }
    auto entry = std::make_unique<CallEntry>();
    entry->call.reset(new SipCall(this, false, nullptr));
    SipCall *call = entry->call.get();
    m_calls.push_back(std::move(entry));
    call->startIncoming(transaction, replaced);
}

void SipUserAgent::handleAck(const std::shared_ptr<SipServerTransaction> &transaction)
{
    // An ACK no dialog claims is dropped.
    if (SipCall *call = findCall(transaction->request()))
        call->receiveAck(transaction->request());
}

void SipUserAgent::handleCancel(const std::shared_ptr<SipServerTransaction> &transaction)
{
    const SipMessage &cancel = transaction->request();
    auto via = cancel.topVia();
    for (const auto &entry : m_calls) {
        SipCall *call = entry->call.get();
        if (call->m_outgoing || !call->m_inviteServer || call->m_invite.callId() != cancel.callId())
            continue;
        auto inviteVia = call->m_invite.topVia();
        if (via && inviteVia && via->branch() == inviteVia->branch()) {
            call->receiveCancel(transaction);
            return;
        }
    }
    transaction->respond(481);
}

void SipUserAgent::handleInDialog(const std::shared_ptr<SipServerTransaction> &transaction)
{
    if (SipCall *call = findCall(transaction->request())) {
        call->receiveRequest(transaction);
        return;
    }
    transaction->respond(481);
}

bool SipUserAgent::handleCallResponse(const SipMessage &response)
{
    // A repeated 2xx to an INVITE whose transaction has ended: its ACK is sent again.
    auto cseq = response.cseq();
    if (!cseq || cseq->method != "INVITE" || response.status() < 200 || response.status() >= 300)
        return false;
    for (const auto &entry : m_calls) {
        SipCall *call = entry->call.get();
        if (call->m_outgoing && call->m_invite.callId() == response.callId()) {
            call->handleRetransmitted2xx(response);
            return true;
        }
        if (call->m_dialog && call->m_dialog->matches(response)) {
            call->handleRetransmitted2xx(response);
            return true;
        }
    }
    return false;
}

} // namespace merrow::sip
