#include "bloc/voip/voip_bloc.h"

#include "core/app_logs.h"
#include "core/translations.h"
#include "repositories/authentication_repository.h"
#include "repositories/notification_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/sipua_repository.h"
#include "repositories/telephony_data_store_repository.h"
#include "repositories/user_repository.h"
#include "repositories/window_repository.h"
#include "repositories/general_player.h"

namespace merrow {

using Kind = SipStackCallStateKind;

namespace {
// The stack's id of a call, or its object's identity when it gives none.
QString callIdOf(const std::shared_ptr<SipStackCall> &call)
{
    const QString id = call->id();
    return id.isEmpty() ? QString::number(reinterpret_cast<quintptr>(call.get())) : id;
}
} // namespace

VoIPBloc::VoIPBloc(Dependencies dependencies, TimeSource time, QObject *parent)
    : Bloc(QStringLiteral("VoIPBloc"), VoIPState::initState(), time, parent), m_deps(std::move(dependencies)),
      m_player(std::move(m_deps.player))
{
    if (!m_player)
        throw std::invalid_argument("VoIPBloc needs a player for the call sounds");
    log().d(QStringLiteral("VoIPBloc:constructor"));
    registerHandlers();
    registerCallControlHandlers();
    connect(this, &BlocBase::closed, this, [this] { onClosed(); });
    try {
        m_deps.sip.connect(this);
    } catch (...) {
        log().reportUncaught(QStringLiteral("VoIPBloc:constructor"), std::current_exception());
    }
}

VoIPBloc::~VoIPBloc()
{
    close();
}

void VoIPBloc::onClosed()
{
    log().d(QStringLiteral("VoIPBloc:close"));
    m_deps.sip.dispose();
    m_ticker.cancel();
    m_registrationRetry.cancel();
    m_delayedSoundStop.cancel();
    m_player->stop();
    m_deps.telephonyData.clear();
}

qint64 VoIPBloc::nowMs() const
{
    return time().clock->now().toMSecsSinceEpoch();
}

QString VoIPBloc::cachedClientId(const QString &number) const
{
    return m_deps.telephonyData.getTelephonyData(number).clientId;
}

void VoIPBloc::handleDeepLinkNumber(const QString &number)
{
    if (isClosed())
        return;
    if (m_deps.window)
        m_deps.window->showAndFocus();
    add(CallTheNumberVoipEvent{number, QString{}});
    add(IsDeepLinkCallEvent{});
}

// --- The SIP stack's reports -------------------------------------------------------------------

void VoIPBloc::callStateChanged(const std::shared_ptr<SipStackCall> &call, const SipStackCallState &state)
{
    if (isClosed() || !call)
        return;
    try {
        log().d(QStringLiteral("VoIPBloc:callStateChanged: calls:") + QString::number(this->state().calls().size())
                + QStringLiteral(" state:") + toString(state));
        const QString id = callIdOf(call);
        QString number;
        if (const ExtendedCall *known = this->state().calls().find(id))
            number = known->number;
        else if (!call->remoteUser().isEmpty())
            number = call->remoteUser();
        else if (!call->remoteDisplayName().isEmpty())
            number = call->remoteDisplayName();
        else
            number = tr("Unknown");

        if (state.state == Kind::initiation) {
            // A call we place keeps the client id it was placed with; any other new call starts
            // without one.
            QString clientId;
            if (call->direction() == QLatin1String("OUTGOING"))
                clientId = m_placedClientIds.take(number);
            add(SetClientDataFromTelephonyEvent{number, clientId, {}, {}});
            auto record = std::make_shared<ExtendedCall>();
            record->extendedStatus = ExtendedCallStatuses::progress;
            record->id = id;
            record->number = number;
            record->call = call;
            record->callStart = nowMs();
            this->state().calls().insert(std::move(record));
        }
        if (state.state == Kind::muted) {
            add(MuteCallVoipEvent(id, number));
            return;
        }
        if (state.state == Kind::unmuted) {
            add(UnmuteCallVoipEvent(id, number));
            return;
        }
        const QString direction = call->direction();
        if (direction == QLatin1String("INCOMING"))
            incomingCall(id, number, state);
        else if (direction == QLatin1String("OUTGOING"))
            outgoingCall(id, number, state);
        else
            log().d(QStringLiteral("VoIPBloc:callStateChanged: Unknown direction:") + direction);
    } catch (...) {
        log().reportUncaught(QStringLiteral("VoIPBloc:callStateChanged"), std::current_exception());
    }
}

bool VoIPBloc::shouldDecline() const
{
    const std::optional<User> user = m_deps.users.getUser();
    if (!user || user->appStatus != AppStatus::online)
        return true;
    if (state().calls().size() > VoIPState::kMaxCalls)
        return true;
    const auto &active = state().activeCall;
    return active && active->extendedStatus == ExtendedCallStatuses::progress
        && m_deps.settings.getSettings().voIPSettings.declineInbound;
}

void VoIPBloc::incomingCall(const QString &id, const QString &number, const SipStackCallState &state)
{
    log().d(QStringLiteral("VoIPBloc:_incomingCall: id:") + id + QStringLiteral(" number:") + number
            + QStringLiteral(" state:") + toString(state.state));
    switch (state.state) {
    case Kind::initiation: {
        if (shouldDecline()) {
            log().d(QStringLiteral("VoIPBloc:_incomingCall: offline user or count off calls more than 5 reject call "
                                   "or settings decline inbound is true"));
            add(DeclineCallControlVoIPEvent(id));
            return;
        }
        const NotificationsAndSoundsSettings sounds = m_deps.settings.getSettings().notificationsAndSoundsSettings;
        m_player->setRingtoneVolume(sounds.ringtoneVolumeLevel);
        m_player->play(sounds.ringtoneFileName);
        startTicker();
        add(IncomeCallVoIPEvent(id, number));
        return;
    }
    case Kind::confirmed:
        m_player->stop();
        add(ProgressCallVoIPEvent(id, number));
        return;
    case Kind::ended:
    case Kind::failed:
        m_delayedSoundStop = time().timers->singleShot(kRingtoneStopDelay, this, [this, id] { stopSoundFor(id); });
        add(EndCallVoIPEvent(id, number));
        return;
    default:
        return;
    }
}

void VoIPBloc::outgoingCall(const QString &id, const QString &number, const SipStackCallState &state)
{
    log().d(QStringLiteral("VoIPBloc:_outgoingCall: id:") + id + QStringLiteral(" number:") + number
            + QStringLiteral(" state:") + toString(state.state));
    m_player->setRingtoneVolume(m_deps.settings.getSettings().notificationsAndSoundsSettings.ringtoneVolumeLevel);
    switch (state.state) {
    case Kind::initiation:
        startTicker();
        add(OutgoingCallVoIPEvent(id, number));
        return;
    case Kind::progress:
        if (state.responseStatus == 180)
            m_player->playAsset(QStringLiteral("ringing.mp3"));
        return;
    case Kind::confirmed:
        m_player->stop();
        startTicker();
        add(ProgressCallVoIPEvent(id, number));
        return;
    case Kind::ended:
    case Kind::failed:
        stopSoundFor(id);
        if (state.causeStatus == 486 && state.originator == QLatin1String("remote"))
            add(BusyCallControlVoipEvent(id));
        else
            add(EndCallVoIPEvent(id, number));
        return;
    default:
        return;
    }
}

void VoIPBloc::stopSoundFor(const QString &endedId)
{
    for (const auto &call : state().calls())
        if (call->id != endedId && call->isIncoming())
            return; // its ringtone goes on
    m_player->stop();
}

void VoIPBloc::registrationStateChanged(const SipStackRegistrationState &state)
{
    if (isClosed())
        return;
    log().d(QStringLiteral("VoIPBloc:registrationStateChanged: state:") + toString(state));
    if (state.state != SipStackRegistrationKind::registrationFailed)
        return;
    if (state.causeStatus == 409) {
        try {
            m_deps.authentication.logout(true);
        } catch (...) {
            log().reportUncaught(QStringLiteral("VoIPBloc:registrationStateChanged"), std::current_exception());
        }
        return;
    }
    if (m_registrationRetry.isActive())
        return; // one restart is pending already
    m_registrationRetry = time().timers->singleShot(kRegistrationRetry, this, [this] {
        if (!isClosed())
            restartUserAgent();
    });
}

void VoIPBloc::restartUserAgent()
{
    try {
        m_deps.sip.dispose();
        m_deps.sip.connect(this);
    } catch (...) {
        log().reportUncaught(QStringLiteral("VoIPBloc:restartUserAgent"), std::current_exception());
    }
}

void VoIPBloc::transportStateChanged(const SipStackTransportState &state)
{
    if (isClosed())
        return;
    log().d(QStringLiteral("VoIPBloc:transportStateChanged:state:") + toString(state) + QStringLiteral(", cause:")
            + state.reasonPhrase);
    switch (state.state) {
    case SipStackTransportKind::connecting:
        add(TransportConnectedEvent{false});
        break;
    case SipStackTransportKind::connected:
        add(TransportConnectedEvent{true});
        break;
    case SipStackTransportKind::disconnected:
        if (state.reasonPhrase != closeByLocal)
            add(TransportDisconnectedEvent{});
        break;
    }
}

void VoIPBloc::onNewMessage(const QString &request)
{
    log().d(QStringLiteral("VoIPBloc:onNewMessage: msg:") + request);
}

void VoIPBloc::startTicker()
{
    m_ticker = time().timers->periodic(Millis{1000}, this, [this] { add(TickCallVoipEvent{}); });
}

void VoIPBloc::stopTicker()
{
    m_ticker.cancel();
}

// --- Call lifecycle -----------------------------------------------------------------------------

void VoIPBloc::removeEndedCall(const QString &id)
{
    emit(state().copyWith({.endedCallId = id}));
    if (state().calls().isEmpty()) {
        stopTicker();
        return;
    }
    add(ChangeActiveControlVoipEvent(state().calls().entries().front()->id));
}

void VoIPBloc::registerHandlers()
{
    on<IncomeCallVoIPEvent>(QStringLiteral("VoIPBloc:_incomeCallVoIPEvent"), [this](const IncomeCallVoIPEvent &e) {
        log().d(QStringLiteral("VoIPBloc:_incomeCallVoIPEvent"));
        // The call rings whatever the desktop does with the toast or the window.
        try {
            m_deps.notifications.notify(QStringLiteral("Dear Manager"),
                                        QStringLiteral("You have an incoming call from ") + e.number);
        } catch (...) {
            log().e(QStringLiteral("VoIPBloc:_incomeCallVoIPEvent: notification"), std::current_exception());
        }
        try {
            if (m_deps.window)
                m_deps.window->showAndFocus();
        } catch (...) {
            log().e(QStringLiteral("VoIPBloc:_incomeCallVoIPEvent: window"), std::current_exception());
        }
        if (!state().calls().contains(e.id))
            return; // it ended meanwhile
        const auto &active = state().activeCall;
        if (active
            && (active->extendedStatus == ExtendedCallStatuses::ended
                || active->extendedStatus == ExtendedCallStatuses::busy))
            add(ChangeActiveControlVoipEvent(e.id));
        VoIPState::Changes changes{.id = e.id,
                                   .extendedStatus = ExtendedCallStatuses::incoming,
                                   .number = e.number,
                                   .clientId = cachedClientId(e.number),
                                   .callingCallId = e.id};
        if (active)
            changes.previousActiveCallId = active->id;
        emit(state().copyWith(changes));
    });

    on<OutgoingCallVoIPEvent>(QStringLiteral("VoIPBloc:_outgoingCallVoIPEvent"),
                              [this](const OutgoingCallVoIPEvent &e) {
                                  log().d(QStringLiteral("VoIPBloc:_outgoingCallVoIPEvent"));
                                  if (!state().calls().contains(e.id))
                                      return;
                                  const auto active = state().activeCall;
                                  if (active && active->extendedStatus == ExtendedCallStatuses::progress)
                                      add(HoldCallControlVoipEvent(active->id));
                                  VoIPState::Changes changes{.id = e.id,
                                                             .extendedStatus = ExtendedCallStatuses::outgoing,
                                                             .number = e.number,
                                                             .clientId = cachedClientId(e.number),
                                                             .callingCallId = e.id,
                                                             .activeCallId = e.id,
                                                             .isDeepLinkCall = state().isDeepLinkCall};
                                  if (active)
                                      changes.previousActiveCallId = active->id;
                                  emit(state().copyWith(changes));
                              });

    on<ProgressCallVoIPEvent>(QStringLiteral("VoIPBloc:_progressCallVoIPEvent"),
                              [this](const ProgressCallVoIPEvent &e) {
                                  log().d(QStringLiteral("VoIPBloc:_progressCallVoIPEvent"));
                                  if (!state().calls().contains(e.id))
                                      return;
                                  const auto active = state().activeCall;
                                  if (active && active->id != e.id)
                                      add(HoldCallControlVoipEvent(active->id));
                                  add(UnmuteCallControlVoipEvent(e.id));
                                  emit(state().copyWith({.id = e.id,
                                                         .extendedStatus = ExtendedCallStatuses::progress,
                                                         .number = e.number,
                                                         .callStart = nowMs(),
                                                         .clientId = cachedClientId(e.number),
                                                         .endedCallingCallId = e.id,
                                                         .activeCallId = e.id}));
                                  if (m_deps.settings.getSettings().voIPSettings.declineInbound)
                                      for (const auto &call : state().calls())
                                          if (call->isIncoming())
                                              add(DeclineCallControlVoIPEvent(call->id));
                              });

    on<EndCallVoIPEvent>(QStringLiteral("VoIPBloc:_endCallVoIPEvent"), [this](const EndCallVoIPEvent &e) {
        log().d(QStringLiteral("VoIPBloc:_endCallVoIPEvent"));
        const bool wasActive = state().activeCall && state().activeCall->id == e.id;
        emit(state().copyWith({.id = e.id,
                               .extendedStatus = ExtendedCallStatuses::ended,
                               .number = e.number,
                               .activeCallsSessionTime = nowMs()}));
        emit(state().copyWith({.endedCallId = e.id}));
        if (state().calls().isEmpty())
            stopTicker();
        else if (wasActive)
            add(ChangeActiveControlVoipEvent(state().calls().entries().front()->id));
    });

    on<BusyCallControlVoipEvent>(
        QStringLiteral("VoIPBloc:_busyCallControlVoipEvent"), [this](const BusyCallControlVoipEvent &e) {
            log().d(QStringLiteral("VoIPBloc:_busyCallControlVoipEvent"));
            m_player->playAsset(QStringLiteral("busy.wav"));
            emit(state().copyWith(
                {.id = e.id, .extendedStatus = ExtendedCallStatuses::busy, .activeCallsSessionTime = nowMs()}));
            removeEndedCall(e.id);
        });

    on<MuteCallVoipEvent>(QStringLiteral("VoIPBloc:_muteCallVoipEvent"), [this](const MuteCallVoipEvent &) {
        log().d(QStringLiteral("VoIPBloc:_muteCallVoipEvent"));
        if (const auto &active = state().activeCall; active && active->call)
            active->call->mute(true, true);
    });
    // The stack reports an unmute only after one: nothing is left to do.
    on<UnmuteCallVoipEvent>(QStringLiteral("VoIPBloc:_unmuteCallVoipEvent"), [](const UnmuteCallVoipEvent &) {
        log().d(QStringLiteral("VoIPBloc:_unmuteCallVoipEvent"));
    });

    on<TickCallVoipEvent>(QStringLiteral("VoIPBloc:_tickCallVoipEvent"), [this](const TickCallVoipEvent &) {
        emit(state().copyWith({.activeCallsSessionTime = nowMs()}));
    });

    on<TransportConnectedEvent>(
        QStringLiteral("VoIPBloc:_transportConnectedEvent"), [this](const TransportConnectedEvent &e) {
            log().d(QStringLiteral("VoIPBloc:_transportConnectedEvent"));
            emit(state().copyWith({.kamailioTransportStatus = KamailioTransportStatus::connected}));
            // The start link's number is dialled once, when a call can really be placed.
            if (!e.connected || m_initialNumberHandled)
                return;
            m_initialNumberHandled = true;
            const std::optional<QString> number = m_deps.initialNumber ? m_deps.initialNumber() : std::nullopt;
            if (number && !number->isEmpty())
                add(CallTheNumberVoipEvent{*number, QString{}});
        });
    on<TransportDisconnectedEvent>(
        QStringLiteral("VoIPBloc:_transportDisconnectedEvent"), [this](const TransportDisconnectedEvent &) {
            log().d(QStringLiteral("VoIPBloc:_transportDisconnectedEvent"));
            emit(state().copyWith({.kamailioTransportStatus = KamailioTransportStatus::disconnected}));
        });
}

} // namespace merrow
