#pragma once

#include "core/clock.h"
#include "sip/sip_auth.h"
#include "sip/sip_log.h"
#include "sip/sip_message.h"
#include "sip/sip_transaction.h"
#include "sip/sip_types.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace merrow::sip {

struct SipRegistrationSettings {
    SipUri aor; // the account's SIP URI
    std::string displayName;
    std::string contactUri; // without angle brackets
    // URI parameters of the REGISTER's Contact (inside the brackets), each once: one the contact
    // URI already carries is not repeated.
    std::vector<std::pair<std::string, std::string>> extraContactParams;
    std::string authorizationUser;
    std::string password;
    std::string userAgent;
    std::string allow; // Allow header value
    int expires = 600;
    Millis unregisterTimeout{2000}; // stop waits this long for the answer to the unREGISTER
};

// REGISTER with digest authentication, refresh before expiry and unREGISTER.
//
// A registrar takes an unREGISTER as removing the binding of its Contact whoever refreshed it last
// (RFC 3261 10.3). When an application replaces its user agent by a new one of the same account (the
// same Contact), the old one's unREGISTER would remove the new registration if it arrived second: so
// while a registrator of this process unregisters a binding, another one's registerNow() for the
// same binding waits until that unREGISTER is answered or has timed out.
class SipRegistrator : public QObject {
    Q_OBJECT
public:
    SipRegistrator(SipRegistrationSettings settings, SipTransactionLayer *transactions, TimeSource time,
                   const SipLog *log, QObject *parent = nullptr);
    ~SipRegistrator() override;

    // Registers now, or once an unREGISTER of the same binding by another registrator is done.
    void registerNow();
    // Sends the unREGISTER (Expires: 0); `done` runs once it is answered, failed or timed out.
    void unregister(std::function<void()> done);
    // The transport went down: the registration is gone with it (reports unregistered when it was registered).
    void transportLost();

    bool isRegistered() const { return m_registered; }
    int grantedExpires() const { return m_grantedExpires; }
    std::function<void(const SipRegistrationState &)> onStateChanged;

private:
    SipMessage buildRegister(int expires);
    void send(SipMessage request, bool unregistering);
    void handleEvent(const SipClientEvent &event, bool unregistering);
    void finishUnregister();
    void cancelPending();
    void dropRegistration(const QString &reason);
    void report(SipRegistrationState state);
    std::string contactHeader(int expires) const;
    int grantedFrom(const SipMessage &response, int requested) const;
    void holdBinding();
    void releaseBinding();
    void bindingReleased();

    SipRegistrationSettings m_settings;
    SipTransactionLayer *m_transactions;
    TimeSource m_time;
    const SipLog *m_log;
    std::string m_contact;    // the contact URI with the extra parameters
    std::string m_bindingKey; // registrar, AOR and contact
    bool m_holdsBinding = false;
    bool m_waitsForBinding = false;
    SipDigestAuthenticator m_auth;
    std::string m_callId;
    std::string m_fromTag;
    std::uint32_t m_cseq = 0;
    int m_expires;
    int m_grantedExpires = 0;
    bool m_registered = false;
    bool m_usedMinExpires = false;
    std::string m_pendingBranch;
    Timer m_refreshTimer;
    Timer m_unregisterTimer;
    std::function<void()> m_unregisterDone;
};

} // namespace merrow::sip
