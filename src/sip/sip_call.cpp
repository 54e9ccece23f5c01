#include "sip/sip_call.h"

#include "sip/sip_call_p.h"
#include "sip/sip_transport.h"

#include <charconv>

namespace merrow::sip {

std::optional<int> leadingNumber(std::string_view text)
{
    text = trim(text);
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end == text.data() || value < 0)
        return std::nullopt;
    return value;
}

bool isSdp(const SipMessage &message)
{
    const std::string_view type = message.header(SipHeaderId::contentType);
    return equalsNoCase(trim(type.substr(0, type.find(';'))), "application/sdp");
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
    // All candidates go at once: the default one stands in "m=" and "c=".
    useDefaultCandidates(*sdp);
    co_return std::pair{std::move(sdp), QString()};
}

// ---- SipSession ----

void SipSession::terminate(const SipTerminateOptions &options)
{
    m_call.terminate(options);
}
SipCallDirection SipSession::direction() const
{
    return m_call.direction();
}
QString SipSession::callId() const
{
    return m_call.callId();
}
QString SipSession::fromTag() const
{
    return m_call.fromTag();
}
QString SipSession::toTag() const
{
    return m_call.toTag();
}
QString SipSession::remoteUser() const
{
    return m_call.remoteUser();
}
bool SipSession::isEstablished() const
{
    return m_call.isEstablished();
}
bool SipSession::refer(const QString &target, const SipReferOptions &options)
{
    return m_call.refer(target, options);
}

// ---- SipCall ----

SipCall::SipCall(std::unique_ptr<SipCallPrivate> call) : d(std::move(call)), m_session(*d)
{
    d->attach(*this);
}
SipCall::~SipCall() = default;

QString SipCall::id() const
{
    return d->id();
}
const SipCallState &SipCall::state() const
{
    return d->state();
}
SipCallDirection SipCall::direction() const
{
    return d->direction();
}
QString SipCall::remoteUser() const
{
    return d->remoteUser();
}
QString SipCall::remoteDisplayName() const
{
    return d->remoteDisplayName();
}
bool SipCall::answer(const SipCallOptions &options)
{
    return d->answer(options);
}
void SipCall::terminate(const SipTerminateOptions &options)
{
    d->terminate(options);
}
bool SipCall::hold()
{
    return d->setLocalHold(true);
}
bool SipCall::unhold()
{
    return d->setLocalHold(false);
}
bool SipCall::isOnHold() const
{
    return d->isOnHold();
}
bool SipCall::isRemoteHold() const
{
    return d->isRemoteHold();
}
void SipCall::mute(bool audio, bool video)
{
    d->mute(audio, video);
}
void SipCall::unmute(bool audio, bool video)
{
    d->unmute(audio, video);
}
bool SipCall::isMuted() const
{
    return d->isMuted();
}
bool SipCall::refer(const QString &target, const SipReferOptions &options)
{
    return d->refer(target, options);
}
bool SipCall::sendDtmf(const QString &tones)
{
    return d->sendDtmf(tones);
}
media::MediaSession *SipCall::media() const
{
    return d->media();
}
bool SipCall::isEstablished() const
{
    return d->isEstablished();
}
bool SipCall::isEnded() const
{
    return d->isEnded();
}

int SipCall::liveCount()
{
    return LiveCount<SipCall>::value();
}

// ---- SipCallPrivate: what every phase of a call uses ----

SipCallPrivate::SipCallPrivate(SipUserAgentPrivate &ua, SipCallDirection direction)
    : m_ua(ua), m_direction(direction),
      m_phase(direction == SipCallDirection::outgoing ? Phase::calling : Phase::ringing),
      m_auth(toStd(ua.settings().authorizationUser.isEmpty() ? fromStd(ua.uri().userDecoded())
                                                             : ua.settings().authorizationUser),
             toStd(ua.settings().password))
{}

SipCallPrivate::~SipCallPrivate()
{
    closeMedia();
}

QString SipCallPrivate::remoteUser() const
{
    if (m_dialog)
        return fromStd(m_dialog->remoteParty().uri.userDecoded());
    auto party = isOutgoing() ? m_invite.to() : m_invite.from();
    return party ? fromStd(party->uri.userDecoded()) : QString();
}

QString SipCallPrivate::remoteDisplayName() const
{
    auto party = isOutgoing() ? m_invite.to() : m_invite.from();
    return party ? fromStd(party->displayName) : QString();
}

QString SipCallPrivate::callId() const
{
    return fromStd(m_invite.callId());
}

QString SipCallPrivate::fromTag() const
{
    auto from = m_invite.from();
    return from ? fromStd(from->tag()) : QString();
}

QString SipCallPrivate::toTag() const
{
    if (m_dialog)
        return fromStd(isOutgoing() ? m_dialog->remoteTag() : m_dialog->localTag());
    return isOutgoing() ? QString() : fromStd(m_localTag);
}

void SipCallPrivate::report(SipCallStateKind kind, SipOriginator originator, int status, const QString &reason)
{
    m_state = SipCallState{kind, originator, status, reason, true, false};
    m_ua.log().d(QStringLiteral("SipCall:%1 %2 %3 %4 %5")
                     .arg(m_id, toString(kind), toString(originator))
                     .arg(status)
                     .arg(reason));
    m_ua.notifyCallState(m_call, m_state);
}

void SipCallPrivate::end(SipCallStateKind kind, SipOriginator originator, int status, const QString &reason)
{
    if (m_phase == Phase::terminated)
        return;
    m_phase = Phase::terminated;
    m_sessionTimer.cancel();
    m_glareTimer.cancel();
    if (!m_inviteBranch.empty() && m_ua.transactions() && !m_cancelPending)
        m_ua.transactions()->cancelClient(m_inviteBranch);
    closeMedia();
    // An ended call lingers for late requests of its dialog, which need its identity, not its
    // descriptions: those go now, and its INVITE keeps only its headers.
    m_localSdp.reset();
    m_remoteSdp.reset();
    m_answerAfterEarly.reset();
    m_invite.setBody({});
    m_invite = SipMessage(m_invite); // a copy is packed: the body's text goes too
    const QPointer<SipCall> call = alive();
    report(m_ua.isStoppingCalls() ? SipCallStateKind::ended : kind, originator, status, reason);
    if (call)
        m_ua.callEnded(m_call);
}

void SipCallPrivate::closeMedia()
{
    if (m_media)
        m_media->close();
}

void SipCallPrivate::watchMedia()
{
    if (m_media)
        QObject::connect(m_media.get(), &media::MediaSession::failed, m_call,
                         handler("SipCall:mediaFailed", &SipCallPrivate::mediaFailed));
}

void SipCallPrivate::mediaFailed(const QString &reason)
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
        end(SipCallStateKind::failed, SipOriginator::local, 0, cause);
        return;
    case Phase::ringing:
    case Phase::answering:
        if (m_inviteServer)
            m_inviteServer->respond(488, {}, m_localTag);
        end(SipCallStateKind::failed, SipOriginator::local, 488, cause);
        return;
    case Phase::waitingAck:
    case Phase::established:
        sendByeOnceAcknowledged({});
        end(SipCallStateKind::ended, SipOriginator::local, 0, cause);
        return;
    case Phase::terminated:
        return;
    }
}

void SipCallPrivate::fail(const QString &where, const QString &error)
{
    m_ua.log().e(QStringLiteral("SipCall:") + where + QStringLiteral(": ") + error);
}

void SipCallPrivate::addCommonHeaders(SipMessage &message, bool withContact) const
{
    if (withContact && !message.hasHeader(SipHeaderId::contact))
        message.addHeader("Contact", "<" + toStd(m_ua.settings().contactUri) + ">");
    message.setHeader("Allow", m_ua.allowHeader());
    message.setHeader("Supported", "timer, replaces");
    const QString &agent = m_ua.settings().userAgent;
    if (!agent.isEmpty() && message.isRequest() && !message.hasHeader(SipHeaderId::userAgent))
        message.addHeader("User-Agent", toStd(agent));
}

void SipCallPrivate::setDialog(SipDialog dialog)
{
    dialog.setLocalContact(toStd(m_ua.settings().contactUri));
    m_dialog = std::move(dialog);
}

bool SipCallPrivate::belongsTo(const SipMessage &message) const
{
    return m_dialog && m_dialog->matches(message);
}

SipMessage SipCallPrivate::sendAck(SipDialog &dialog, std::uint32_t cseq)
{
    SipMessage ack = dialog.createRequest("ACK", cseq);
    ack.prependHeader("Via", m_ua.transport()->newVia());
    m_ua.transport()->send(ack);
    return ack;
}

// ---- ending ----

void SipCallPrivate::terminate(const SipTerminateOptions &options)
{
    m_ua.log().d(QStringLiteral("SipCall:terminate %1").arg(options.statusCode));
    switch (m_phase) {
    case Phase::terminated:
        return;
    case Phase::calling:
    case Phase::early:
        m_cancelPending = true;
        sendCancel();
        end(SipCallStateKind::failed, SipOriginator::local, 0, QStringLiteral("Canceled"));
        return;
    case Phase::ringing:
    case Phase::answering: {
        const int status = options.statusCode >= 300 && options.statusCode <= 699 ? options.statusCode : 480;
        SipMessage response = makeResponseTo(m_invite, status, toStd(options.reasonPhrase), m_localTag);
        addExtraHeaders(response, options.extraHeaders);
        if (m_inviteServer)
            m_inviteServer->respond(response);
        end(SipCallStateKind::failed, SipOriginator::local, status, fromStd(sipReasonPhrase(status)));
        return;
    }
    case Phase::waitingAck:
    case Phase::established:
        sendByeOnceAcknowledged(options);
        end(SipCallStateKind::ended, SipOriginator::local, 0, QStringLiteral("Terminated"));
        return;
    }
}

void SipCallPrivate::sendBye(const SipTerminateOptions &options)
{
    if (!m_dialog || !m_ua.transactions())
        return;
    SipMessage bye = m_dialog->createRequest("BYE");
    addExtraHeaders(bye, options.extraHeaders);
    if (!m_ua.settings().userAgent.isEmpty())
        bye.addHeader("User-Agent", toStd(m_ua.settings().userAgent));
    m_ua.transactions()->sendRequest(bye, {});
}

void SipCallPrivate::sendByeOnceAcknowledged(const SipTerminateOptions &options)
{
    // Our 200 still waits for its ACK: the BYE follows the ACK, or the end of the 200's repeats
    // (RFC 3261 15). The call ends for the user now all the same.
    if (m_phase == Phase::waitingAck)
        m_byeAfterAck = options;
    else
        sendBye(options);
}

void SipCallPrivate::receiveBye(const std::shared_ptr<SipServerTransaction> &transaction)
{
    transaction->respond(200);
    if (m_inviteServer && !m_inviteServer->isCompleted())
        m_inviteServer->respond(487, {}, m_localTag);
    end(SipCallStateKind::ended, SipOriginator::remote, 0, QStringLiteral("BYE"));
}

// ---- requests in the dialog ----

void SipCallPrivate::receiveRequest(const std::shared_ptr<SipServerTransaction> &transaction)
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

// ---- mute, DTMF ----

void SipCallPrivate::mute(bool audio, bool video)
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
    m_state = SipCallState{SipCallStateKind::muted, SipOriginator::local, 0, {}, audio, video};
    m_ua.notifyCallState(m_call, m_state);
}

void SipCallPrivate::unmute(bool audio, bool video)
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
    m_state = SipCallState{SipCallStateKind::unmuted, SipOriginator::local, 0, {}, audio, video};
    m_ua.notifyCallState(m_call, m_state);
}

bool SipCallPrivate::sendDtmf(const QString &tones)
{
    if (m_phase != Phase::established || !m_media)
        return false;
    return m_media->sendDtmf(tones);
}

} // namespace merrow::sip
