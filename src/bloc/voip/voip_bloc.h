#pragma once

#include "bloc/bloc.h"
#include "bloc/voip/voip_event.h"
#include "bloc/voip/voip_state.h"

#include <QHash>

#include <functional>
#include <memory>
#include <optional>

namespace merrow {

class AuthenticationRepository;
class GeneralPlayer;
class NotificationRepository;
class SIPUARepository;
class SettingsRepository;
class TelephonyDataStoreRepository;
class UserRepository;
class WindowRepository;

// The call controller of the signed-in program: it listens to the SIP user agent, keeps the calls
// (VoIPState), plays the call sounds, raises the incoming-call notification and carries out every
// call action the views ask for. One per signed-in session; closing it stops the user agent.
//
// Every change of the calls happens in a handler below and ends in one emit: the stack's listener
// only queues the stack's reports as events, and the timers queue ticks and restarts.
class VoIPBloc final : public Bloc<VoIPBloc, VoIPState, VoIPEvent> {
    Q_OBJECT
public:
    struct Dependencies {
        SIPUARepository &sip;
        UserRepository &users;
        NotificationRepository &notifications;
        SettingsRepository &settings;
        AuthenticationRepository &authentication;
        TelephonyDataStoreRepository &telephonyData;
        WindowRepository *window = nullptr;    // shown for an incoming call; may be null
        std::unique_ptr<GeneralPlayer> player; // the call sounds
        QString sipDomain;                     // the service's SIP domain, for Referred-By
        // The number of the deep link that started the process, if no earlier controller took it.
        std::function<std::optional<QString>()> initialNumber;
    };

    // Starts the SIP user agent with this controller's listener.
    VoIPBloc(Dependencies dependencies, TimeSource time, QObject *parent = nullptr);
    ~VoIPBloc() override;

    // A number that arrived by deep link while the program runs: shows the window and calls it.
    void handleDeepLinkNumber(const QString &number);

    GeneralPlayer &player() { return *m_player; }

    // Whether a call placed now really starts: the SIP transport is connected. (Its status in the
    // state shows a connecting transport as connected, so the banner does not flicker.)
    bool canPlaceCalls() const;

    // A failed registration is retried once after this long (unless it was refused as a conflict).
    static constexpr Millis kRegistrationRetry{60'000};
    // An ended incoming call stops the ringtone this much later.
    static constexpr Millis kRingtoneStopDelay{500};

private:
    friend Bloc;
    // The SIP stack's listener: it queues each report as one event (voip_bloc.cpp).
    class StackListener;

    // The stack's reports (voip_bloc.cpp): a call's step goes to its direction's steps below.
    void handle(const CallReportedVoipEvent &e);
    void handle(const CallerDataChangedVoipEvent &e);
    void handle(const TickCallVoipEvent &e);
    void handle(const SetClientDataFromTelephonyEvent &e);
    void handle(const IsDeepLinkCallEvent &e);

    // The record of a call's first step, its caller data stored and read back.
    std::shared_ptr<ExtendedCall> newRecord(const std::shared_ptr<SipStackCall> &call, const QString &number);
    // The steps both directions share: answered, and ended or failed.
    void answered(const QString &id, const QString &number);
    void ended(const QString &id, const QString &number);

    // Incoming calls (voip_bloc_incoming.cpp).
    void incomingStep(const CallReportedVoipEvent &e, const QString &id, const QString &number);
    void ringIn(const std::shared_ptr<ExtendedCall> &record);
    bool shouldDecline() const;
    void handle(const AcceptCallControlVoIPEvent &e);
    void handle(const DeclineCallControlVoIPEvent &e);

    // Outgoing calls (voip_bloc_outgoing.cpp).
    void outgoingStep(const CallReportedVoipEvent &e, const QString &id, const QString &number);
    void dialOut(const std::shared_ptr<ExtendedCall> &record);
    void busy(const QString &id);
    void handle(const CallTheNumberVoipEvent &e);

    // The call controls (voip_bloc_control.cpp).
    void handle(const EndCallControlVoIPEvent &e);
    void handle(const HoldCallControlVoipEvent &e);
    void handle(const UnholdCallControlVoipEvent &e);
    void handle(const MuteCallControlVoipEvent &e);
    void handle(const UnmuteCallControlVoipEvent &e);
    void handle(const ChangeActiveControlVoipEvent &e);
    void handle(const SendDTMFVoipEvent &e);
    void handle(const EndAllCallsVoIPEvent &e);
    void handle(const EndCallVoIPEvent &e);

    // Transfers (voip_bloc_transfer.cpp).
    void handle(const BlindTransferVoipEvent &e);
    void handle(const AttendedTransferTheNumberVoipEvent &e);
    void handle(const AttendedTransferResultVoipEvent &e);
    void handle(const SetActiveCallNumberAfterTransferEvent &e);

    // The user agent's registration and transport (voip_bloc_transport.cpp).
    void handle(const RegistrationReportedVoipEvent &e);
    void handle(const TransportReportedVoipEvent &e);
    void handle(const MessageReceivedVoipEvent &e);
    void handle(const ReconnectVoIPEvent &e);

    void onClosed();
    // Starts a user agent with the controller's listener (the repository stops one still running).
    void connectUserAgent();
    // Logs the start of the handler of `event` under its label ("VoIPBloc:TickCallVoipEvent").
    template <class E>
    void trace(const E &event) const
    {
        log().d(labelOf(typeid(event)));
    }
    // Sends the end a call's phase needs: a BYE while the active call talks, else 486.
    void endCall(const QString &id);
    void startTicker();
    void stopTicker();
    // Stops the call sound unless another call still rings in.
    void stopSoundFor(const QString &endedId);
    // Runs `action` on the call the event names, when it exists, and emits; a failure is logged with
    // the event's label, the id and the number of calls, and the state stays as it was.
    template <class E>
    void actOnCall(const E &event, const std::function<void(SipStackCall &)> &action);
    // Writes the caller data of `number` into the cache (the calls follow on its change).
    void storeCallerData(const QString &number, const QString &clientId, const QString &from, const QString &to);
    TelephonyData callerData(const QString &number) const;
    // After a call left the calls: the ticker stops with the last one, or the first call left
    // becomes active when `makeFirstActive`.
    void afterRemoval(bool makeFirstActive);
    qint64 nowMs() const;
    // The signed-in account's site, as the call screen names the line.
    static QString accountHostOf(UserRepository &users);
    static VoIPState initialState(UserRepository &users);

    Dependencies m_deps;
    std::unique_ptr<GeneralPlayer> m_player;
    std::unique_ptr<StackListener> m_listener;
    Timer m_ticker;
    Timer m_registrationRetry;
    Timer m_delayedSoundStop;
    bool m_initialNumberHandled = false;
    QHash<QString, QString> m_placedClientIds; // number -> client id of calls placed, until they start
};

} // namespace merrow
