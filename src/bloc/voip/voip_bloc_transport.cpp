// The call controller and the user agent's registration and transport: the transport status the
// views show, the start link's number once calls can be placed, and the restarts.

#include "bloc/voip/voip_bloc.h"

#include "core/app_logs.h"
#include "repositories/authentication_repository.h"
#include "repositories/sipua_repository.h"

namespace merrow {

void VoIPBloc::handle(const RegistrationReportedVoipEvent &e)
{
    log().d(labelOf(typeid(e)) + QStringLiteral(": state:") + sip::toString(e.state));
    if (e.state.state != sip::SipRegistrationStateKind::registrationFailed)
        return;
    if (e.state.statusCode == 409) {
        m_deps.authentication.logout(true);
        return;
    }
    if (m_registrationRetry.isActive())
        return; // one restart is pending already
    m_registrationRetry = time().timers->singleShot(kRegistrationRetry, this, [this] { add(ReconnectVoIPEvent{}); });
}

void VoIPBloc::handle(const TransportReportedVoipEvent &e)
{
    log().d(labelOf(typeid(e)) + QStringLiteral(": state:") + sip::toString(e.state));
    switch (e.state.state) {
    case sip::SipTransportStateKind::connecting:
        // A first connection counts as connected (the views warn of a lost transport only); a
        // reconnection attempt keeps the transport lost until it succeeds, so the banner stays up
        // instead of flickering with every attempt.
        return;
    case sip::SipTransportStateKind::connected:
        emit(state().copyWith({.kamailioTransportStatus = KamailioTransportStatus::connected}));
        break;
    case sip::SipTransportStateKind::disconnected:
        if (e.state.reason != sip::kSipCloseByLocal)
            emit(state().copyWith({.kamailioTransportStatus = KamailioTransportStatus::disconnected}));
        return;
    }
    // The start link's number is dialled once, when a call can really be placed.
    if (m_initialNumberHandled)
        return;
    m_initialNumberHandled = true;
    const std::optional<QString> number = m_deps.initialNumber ? m_deps.initialNumber() : std::nullopt;
    if (number && !number->isEmpty())
        add(CallTheNumberVoipEvent{*number, QString{}});
}

void VoIPBloc::handle(const MessageReceivedVoipEvent &e)
{
    log().d(labelOf(typeid(e)) + QStringLiteral(": msg:") + e.request);
}

// A full restart of the user agent: asked for, or a failed registration's retry.
void VoIPBloc::handle(const ReconnectVoIPEvent &e)
{
    trace(e);
    m_deps.sip.dispose();
    connectUserAgent();
}

} // namespace merrow
