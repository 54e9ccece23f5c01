#pragma once

#include "sip/sip_message.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace merrow::sip {

// One dialog: its identifiers, route set, remote target and sequence numbers; builds the requests
// sent in it and checks the ones received in it. Calls keep one per session.
class SipDialog {
public:
    // Our side sent `request` (an INVITE, SUBSCRIBE or REFER) and got `response` (a 1xx with a To tag or a 2xx).
    static std::optional<SipDialog> fromUacResponse(const SipMessage &request, const SipMessage &response);
    // Our side received `request` and answers it with `localTag` and our own Contact URI.
    static std::optional<SipDialog> fromUasRequest(const SipMessage &request, const std::string &localTag,
                                                   const std::string &localContact);

    const std::string &callId() const { return m_callId; }
    const std::string &localTag() const { return m_localTag; }
    const std::string &remoteTag() const { return m_remoteTag; }
    const SipNameAddr &localParty() const { return m_local; }
    const SipNameAddr &remoteParty() const { return m_remote; }
    const SipUri &remoteTarget() const { return m_remoteTarget; }
    const std::vector<std::string> &routeSet() const { return m_routeSet; }
    std::uint32_t localCSeq() const { return m_localCSeq; }
    bool isUac() const { return m_uac; }

    // A request in this dialog. Takes the next local CSeq, except for ACK and CANCEL, which keep `cseq`.
    SipMessage createRequest(std::string_view method, std::optional<std::uint32_t> cseq = std::nullopt);
    // Does a received message belong to this dialog?
    bool matches(const SipMessage &message) const;
    // Records a received in-dialog request; false when its CSeq is below the last one (answer 500).
    bool acceptRemoteRequest(const SipMessage &request);
    // A target refresh (re-INVITE, UPDATE or their 2xx) replaces the remote target with its Contact.
    void updateRemoteTarget(const SipMessage &message);
    // The Contact we put in requests and responses of this dialog.
    void setLocalContact(std::string contact) { m_localContact = std::move(contact); }
    const std::string &localContact() const { return m_localContact; }

private:
    std::string m_callId;
    std::string m_localTag;
    std::string m_remoteTag;
    SipNameAddr m_local;
    SipNameAddr m_remote;
    SipUri m_remoteTarget;
    std::vector<std::string> m_routeSet;
    std::uint32_t m_localCSeq = 0;
    std::optional<std::uint32_t> m_remoteCSeq;
    std::string m_localContact;
    bool m_uac = true;
};

} // namespace merrow::sip
