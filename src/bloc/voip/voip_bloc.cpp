// The call controller: its life, the SIP stack's listener, and the handlers every kind of call shares.

#include "bloc/voip/voip_bloc.h"

#include "core/app_logs.h"
#include "core/translations.h"
#include "repositories/authentication_repository.h"
#include "repositories/general_player.h"
#include "repositories/notification_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/sip_stack.h"
#include "repositories/sipua_repository.h"
#include "repositories/telephony_data_store_repository.h"
#include "repositories/user_repository.h"
#include "repositories/window_repository.h"

namespace merrow {

namespace {

// The stack's id of a call, or its object's identity when it gives none.
QString callIdOf(const std::shared_ptr<SipStackCall> &call)
{
    // The address works as an id because the call's record keeps a shared pointer to the object,
    // so no other call can take that address while the record lives.
    const QString id = call->id();
    return id.isEmpty() ? QString::number(reinterpret_cast<quintptr>(call.get())) : id;
}

} // namespace

// Gives an empty host when no user is stored.
QString VoIPBloc::accountHostOf(UserRepository &users)
{
    const std::optional<User> user = users.getUser();
    return user ? user->host : QString();
}

VoIPState VoIPBloc::initialState(UserRepository &users)
{
    VoIPState state = VoIPState::initState();
    state.accountHost = accountHostOf(users);
    return state;
}

// Every report of the stack becomes one event of the controller; nothing else happens here.
class VoIPBloc::StackListener final : public SipStackListener {
public:
    explicit StackListener(VoIPBloc &bloc) : m_bloc(bloc) {}
    void callStateChanged(const std::shared_ptr<SipStackCall> &call, const sip::SipCallState &state) override
    {
        // A report without a call is dropped here, because the handler uses e.call without testing
        // it.
        if (call)
            m_bloc.add(CallReportedVoipEvent{call, state});
    }
    void registrationStateChanged(const sip::SipRegistrationState &state) override
    {
        m_bloc.add(RegistrationReportedVoipEvent{state});
    }
    void transportStateChanged(const sip::SipTransportState &state) override
    {
        m_bloc.add(TransportReportedVoipEvent{state});
    }
    void onNewMessage(const QString &request) override { m_bloc.add(MessageReceivedVoipEvent{request}); }

private:
    // The controller owns its listener through m_listener, so the reference stays valid for the
    // listener's whole life.
    VoIPBloc &m_bloc;
};

// The initialiser order matters: the base reads dependencies.users before the struct is moved into
// m_deps, and the player is then moved on out of m_deps. From there on only m_player holds it, and
// m_deps.player is null.
VoIPBloc::VoIPBloc(Dependencies dependencies, TimeSource time, QObject *parent)
    : Bloc(QStringLiteral("VoIPBloc"), initialState(dependencies.users), time, parent), m_deps(std::move(dependencies)),
      m_player(std::move(m_deps.player)), m_listener(std::make_unique<StackListener>(*this))
{
    if (!m_player)
        throw std::invalid_argument("VoIPBloc needs a player for the call sounds");
    log().d(QStringLiteral("VoIPBloc:constructor"));
    connect(this, &BlocBase::closed, this, [this] { onClosed(); });
    connect(&m_deps.telephonyData, &TelephonyDataStoreRepository::changed, this,
            [this] { add(CallerDataChangedVoipEvent{}); });
    // A user agent that fails to start is logged and the controller is still built, so a later
    // connectUserAgent() can try again.
    try {
        connectUserAgent();
    } catch (...) {
        log().reportUncaught(QStringLiteral("VoIPBloc:constructor"), std::current_exception());
    }
}

VoIPBloc::~VoIPBloc()
{
    // Closes while the timers, the player and the listener that onClosed() works with still exist.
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

void VoIPBloc::connectUserAgent()
{
    // The repository receives a bare pointer while m_listener keeps ownership, so the listener has
    // to stay alive until onClosed() disposes of the user agent.
    m_deps.sip.connect(m_listener.get());
}

qint64 VoIPBloc::nowMs() const
{
    return time().clock->now().toMSecsSinceEpoch();
}

void VoIPBloc::storeCallerData(const QString &number, const QString &clientId, const QString &from, const QString &to)
{
    m_deps.telephonyData.setTelephonyData(number, TelephonyData{clientId, from, to, number, {}});
}

TelephonyData VoIPBloc::callerData(const QString &number) const
{
    return m_deps.telephonyData.getTelephonyData(number);
}

void VoIPBloc::handleDeepLinkNumber(const QString &number)
{
    if (isClosed())
        return;
    if (m_deps.window)
        m_deps.window->showAndFocus();
    // The call goes through the same event as any other placed call, with an empty client id
    // because a deep link brings only a number.
    add(CallTheNumberVoipEvent{number, QString{}});
    add(IsDeepLinkCallEvent{});
}

void VoIPBloc::startTicker()
{
    m_ticker = time().timers->periodic(Millis{1000}, this, [this] { add(TickCallVoipEvent{}); });
}

void VoIPBloc::stopTicker()
{
    m_ticker.cancel();
}

void VoIPBloc::stopSoundFor(const QString &endedId)
{
    // The ended call is skipped by id because it may still be among the calls. With A and B both
    // ringing in, the end of A leaves the sound on for B, and the end of B then stops it.
    for (const auto &call : state().calls())
        if (call->id != endedId && call->isIncoming())
            return; // its ringtone goes on
    m_player->stop();
}

void VoIPBloc::afterRemoval(bool makeFirstActive)
{
    // Reads the state as it is now, so the caller must have emitted the removal first. If calls
    // remain and the one removed was not active, nothing changes.
    if (state().calls().isEmpty())
        stopTicker();
    else if (makeFirstActive)
        add(ChangeActiveControlVoipEvent(state().calls().entries().front()->id));
}

// --- A step of one call ------------------------------------------------------------------------

std::shared_ptr<ExtendedCall> VoIPBloc::newRecord(const std::shared_ptr<SipStackCall> &call, const QString &number)
{
    // A call we place keeps the client id it was placed with; any other new call starts without one.
    QString clientId;
    // take() also removes the entry, so a later call to the same number does not inherit this
    // client id.
    if (call->direction() == sip::SipCallDirection::outgoing)
        clientId = m_placedClientIds.take(number);
    // Has to precede callerData() below, which copies into the record what the store holds after
    // this write.
    storeCallerData(number, clientId, {}, {});
    auto record = std::make_shared<ExtendedCall>();
    record->extendedStatus = ExtendedCallStatuses::progress;
    record->id = callIdOf(call);
    record->number = number;
    record->caller = callerData(number);
    record->call = call;
    // Until the call is answered its duration counts from this first step; answered() then sets a
    // new start.
    record->callStart = nowMs();
    return record;
}

void VoIPBloc::handle(const CallReportedVoipEvent &e)
{
    using Kind = sip::SipCallStateKind;
    log().d(labelOf(typeid(e)) + QStringLiteral(": calls:") + QString::number(state().calls().size())
            + QStringLiteral(" state:") + sip::toString(e.state));
    // A known call keeps the number of its record, whatever remote user the stack reports now. A
    // new one takes the remote user, then the display name, then a translated "Unknown": with no
    // user and the name "Desk 4", the number becomes "Desk 4".
    const QString id = callIdOf(e.call);
    QString number;
    if (const ExtendedCall *known = state().calls().find(id))
        number = known->number;
    else if (!e.call->remoteUser().isEmpty())
        number = e.call->remoteUser();
    else if (!e.call->remoteDisplayName().isEmpty())
        number = e.call->remoteDisplayName();
    else
        number = tr("Unknown");

    if (e.state.state == Kind::muted) {
        // A reported mute mutes the active call's audio and video alike.
        if (const auto &active = state().activeCall; active && active->call)
            active->call->mute(true, true);
        return;
    }
    if (e.state.state == Kind::unmuted)
        return; // the stack reports an unmute only after one: nothing is left to do
    // Only reports that are not about muting get here, and the direction of the call picks the
    // steps that follow.
    if (e.call->direction() == sip::SipCallDirection::incoming)
        incomingStep(e, id, number);
    else
        outgoingStep(e, id, number);
}

// The far end or our own controls answered a call: it becomes the active call in conversation.
void VoIPBloc::answered(const QString &id, const QString &number)
{
    // A report can arrive for a call that has already left the calls; it must not become active
    // again.
    if (!state().calls().contains(id))
        return;
    // A copy of the pointer, taken before the emit below changes the active call. If A is talking
    // when B is answered, A is queued for hold, B for unmuting, and B becomes active.
    const auto active = state().activeCall;
    if (active && active->id != id)
        add(HoldCallControlVoipEvent(active->id));
    add(UnmuteCallControlVoipEvent(id));
    // callStart is set anew, so a call that rang for 8 seconds shows its conversation from zero.
    emit(state().copyWith({.id = id,
                           .extendedStatus = ExtendedCallStatuses::progress,
                           .number = number,
                           .callStart = nowMs(),
                           .endedCallingCallId = id,
                           .activeCallId = id}));
    // Comes after the emit, so the loop sees the answered call with its new status and declines
    // just the calls that are still incoming.
    if (m_deps.settings.getSettings().voIPSettings.declineInbound)
        for (const auto &call : state().calls())
            if (call->isIncoming())
                add(DeclineCallControlVoIPEvent(call->id));
}

// A call ended or failed: it leaves the calls; the first call left becomes active when it was.
void VoIPBloc::ended(const QString &id, const QString &number)
{
    // Has to be read before the emit, which takes the call out of the state and with it the
    // answer.
    const bool wasActive = state().activeCall && state().activeCall->id == id;
    emit(state().copyWith({.id = id,
                           .extendedStatus = ExtendedCallStatuses::ended,
                           .number = number,
                           .endedCallId = id,
                           .activeCallsSessionTime = nowMs()}));
    // Runs on the state just emitted, so the first call it finds is one that remains.
    afterRemoval(wasActive);
}

// --- What the calls show and when ----------------------------------------------------------------

void VoIPBloc::handle(const CallerDataChangedVoipEvent &e)
{
    trace(e);
    // The changes gather in a local copy, so two calls with new data cost two copyWith steps but a
    // single emit.
    VoIPState next = state();
    for (const auto &call : std::vector(state().calls().entries())) {
        TelephonyData data = callerData(call->number);
        if (data != call->caller)
            next = next.copyWith({.id = call->id, .caller = std::move(data)});
    }
    emit(next); // the same state when nothing changed: nothing is emitted
}

void VoIPBloc::handle(const SetClientDataFromTelephonyEvent &e)
{
    trace(e);
    // Only the store is written here; its changed signal queues the event that brings the data to
    // the calls.
    storeCallerData(e.number, e.clientId, e.from, e.to);
}

void VoIPBloc::handle(const TickCallVoipEvent &)
{
    // The new time makes the state differ from the last one, so each tick reaches the views and
    // their durations move on.
    emit(state().copyWith({.activeCallsSessionTime = nowMs()}));
}

void VoIPBloc::handle(const IsDeepLinkCallEvent &e)
{
    trace(e);
    emit(state().copyWith({.isDeepLinkCall = true}));
}

} // namespace merrow
