#pragma once

#include "bloc/bloc.h"
#include "bloc/voip/voip_event.h"
#include "bloc/voip/voip_state.h"
#include "models/sip/sip_stack.h"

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
class VoIPBloc final : public Bloc<VoIPState>, public SipStackListener {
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
        // The number of the deep link that started the process, if any.
        std::function<std::optional<QString>()> initialNumber;
    };

    // Starts the SIP user agent with this controller as its listener.
    VoIPBloc(Dependencies dependencies, TimeSource time, QObject *parent = nullptr);
    ~VoIPBloc() override;

    // A number that arrived by deep link while the program runs: shows the window and calls it.
    void handleDeepLinkNumber(const QString &number);

    GeneralPlayer &player() { return *m_player; }

    // From the SIP stack.
    void callStateChanged(const std::shared_ptr<SipStackCall> &call, const SipStackCallState &state) override;
    void registrationStateChanged(const SipStackRegistrationState &state) override;
    void transportStateChanged(const SipStackTransportState &state) override;
    void onNewMessage(const QString &request) override;

    // A failed registration is retried once after this long (unless it was refused as a conflict).
    static constexpr Millis kRegistrationRetry{60'000};
    // An ended incoming call stops the ringtone this much later.
    static constexpr Millis kRingtoneStopDelay{500};

private:
    void registerHandlers();
    void registerCallControlHandlers();
    void onClosed();

    void incomingCall(const QString &id, const QString &number, const SipStackCallState &state);
    void outgoingCall(const QString &id, const QString &number, const SipStackCallState &state);
    bool shouldDecline() const;
    void removeEndedCall(const QString &id);
    void endCall(const QString &id);
    void startTicker();
    void stopTicker();
    // Stops the call sound unless another call still rings in.
    void stopSoundFor(const QString &endedId);
    void restartUserAgent();
    void attendedTransfer(const QString &heldId);
    // Runs `action` on the call `id` when it exists; a failure is logged with the label, the id and
    // the number of calls, and the state stays as it was.
    void actOnCall(const char *label, const QString &id, const std::function<void(ExtendedCall &)> &action);
    QString cachedClientId(const QString &number) const;
    qint64 nowMs() const;

    Dependencies m_deps;
    std::unique_ptr<GeneralPlayer> m_player;
    Timer m_ticker;
    Timer m_registrationRetry;
    Timer m_delayedSoundStop;
    bool m_initialNumberHandled = false;
    QHash<QString, QString> m_placedClientIds; // number -> client id of calls placed, until they start
};

} // namespace merrow
