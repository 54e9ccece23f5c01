#pragma once

#include "sip/sip_message.h"

#include <optional>
#include <string>
#include <string_view>

namespace merrow::sip {

// One "Digest" challenge of a WWW-Authenticate or Proxy-Authenticate header.
struct SipDigestChallenge {
    std::string realm;
    std::string nonce;
    std::string opaque;
    std::string algorithm;  // "MD5" when absent
    std::string qopOptions; // as offered, e.g. "auth,auth-int"
    bool stale = false;

    bool offersQopAuth() const;
    static std::optional<SipDigestChallenge> parse(std::string_view headerValue);
};

struct SipDigestInput {
    std::string user;
    std::string password;
    std::string realm;
    std::string nonce;
    std::string method;
    std::string uri;
    std::string qop; // "auth" or empty
    std::string nc;  // 8 hex digits when qop is used
    std::string cnonce;
};

// The request-digest of RFC 2617 (MD5, qop "auth" or none), lower-case hex.
std::string sipDigestResponse(const SipDigestInput &input);

// Answers challenges for one user: builds the Authorization / Proxy-Authorization value and decides
// whether a new challenge is worth answering (it is not after a failed answer, unless the server
// only said that the nonce was stale, and then only once in a row).
class SipDigestAuthenticator {
public:
    SipDigestAuthenticator(std::string user, std::string password)
        : m_user(std::move(user)), m_password(std::move(password))
    {}

    // Reads the challenge of a 401 or 407. Returns false when it must not be answered
    // (unsupported algorithm, no digest, or the previous answer to this request was refused).
    bool takeChallenge(const SipMessage &response);
    // Adds the credentials to a request that is about to be sent (new CSeq, same URI).
    void authorize(SipMessage &request);
    // The request was answered by something other than a challenge: start afresh.
    void reset()
    {
        m_answered = false;
        m_staleRetries = 0;
    }

    bool hasChallenge() const { return m_challenge.has_value(); }

private:
    std::string m_user;
    std::string m_password;
    std::optional<SipDigestChallenge> m_challenge;
    bool m_proxy = false;
    bool m_answered = false;
    int m_staleRetries = 0;
    std::uint32_t m_nc = 0;
};

// Random text for tags, branches, Call-IDs and cnonces (a cryptographic source).
std::string sipRandomToken(std::size_t length);

} // namespace merrow::sip
