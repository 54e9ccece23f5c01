/*
 * Checks SIP digest authentication in three steps: the response hash, the parsing of a challenge,
 * and the authenticator that decides whether a challenge gets an answer. The last test keeps one
 * authenticator through a sequence of challenges, so its steps depend on their order, and reset()
 * marks where a new request begins. It recomputes the expected response with the hash function
 * that the first test ties to fixed values.
 */
#include "sip/sip_auth.h"

#include <gtest/gtest.h>

using namespace merrow::sip;

TEST(SipDigest, MatchesTheRfc2617Example)
{
    SipDigestInput in;
    in.user = "Mufasa";
    in.password = "Circle Of Life";
    in.realm = "testrealm@host.com";
    in.nonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093";
    in.method = "GET";
    in.uri = "/dir/index.html";
    in.qop = "auth";
    in.nc = "00000001";
    in.cnonce = "0a4f113b";
    // With qop the hash covers more fields: MD5(HA1:nonce:nc:cnonce:qop:HA2).
    EXPECT_EQ(sipDigestResponse(in), "6629fae49393a05397450978507c4ef1");
    // Without qop (RFC 2069 form): MD5(HA1:nonce:HA2).
    in.qop.clear();
    // nc and cnonce are still set from above, so this also shows that they stay out of the hash
    // when qop is empty.
    EXPECT_EQ(sipDigestResponse(in), "670fd8c2df070c60b045671b8b24ff02");
}

TEST(SipDigest, ParsesChallengesWithQuotedCommas)
{
    // A comma inside quotes belongs to the value; splitting at every comma would cut the realm to
    // "a" and break up the qop list. TRUE in capitals must count as well.
    auto c = SipDigestChallenge::parse(
        R"(Digest realm="a, b", nonce="n1", opaque="o", qop="auth,auth-int", algorithm=MD5, stale=TRUE)");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->realm, "a, b");
    EXPECT_EQ(c->nonce, "n1");
    EXPECT_EQ(c->opaque, "o");
    EXPECT_TRUE(c->offersQopAuth());
    EXPECT_TRUE(c->stale);
    EXPECT_FALSE(SipDigestChallenge::parse("Basic realm=\"x\"").has_value());
    EXPECT_FALSE(SipDigestChallenge::parse("Digest realm=\"x\"").has_value()); // no nonce
    EXPECT_FALSE(SipDigestChallenge::parse("Digest qop=\"auth-int\"").has_value());
    // Offering just auth-int still parses, here with an unquoted nonce, but the "auth" at the
    // start of "auth-int" must not pass for the plain auth option.
    EXPECT_FALSE(SipDigestChallenge(*SipDigestChallenge::parse("Digest nonce=x, qop=\"auth-int\"")).offersQopAuth());
}

namespace {

SipMessage challenge(int status, const std::string &params)
{
    SipMessage r = SipMessage::makeResponse(status, "Unauthorized");
    r.addHeader(status == 407 ? "Proxy-Authenticate" : "WWW-Authenticate", "Digest " + params);
    return r;
}

// Gives the value of a header parameter without its quotes, or an empty string when it is absent.
std::string param(std::string_view header, const std::string &name)
{
    const auto pos = header.find(name + "=");
    if (pos == std::string_view::npos)
        return {};
    auto rest = header.substr(pos + name.size() + 1);
    // The closing quote is searched from index 1, and its index less one is the length: for "n1"
    // in quotes it stands at 3, which gives two characters.
    if (rest.front() == '"')
        return std::string(rest.substr(1, rest.find('"', 1) - 1));
    // For the last parameter no comma is found, and substr then takes the rest.
    return std::string(rest.substr(0, rest.find(',')));
}

} // namespace

TEST(SipDigestAuthenticator, AnswersOnceAndStopsOnARefusedAnswer)
{
    SipDigestAuthenticator auth("alice", "secret");
    SipMessage request = SipMessage::makeRequest("REGISTER", "sip:example.com");
    ASSERT_TRUE(auth.takeChallenge(challenge(401, R"(realm="example.com", nonce="n1", qop="auth", opaque="op")")));
    auth.authorize(request);
    const std::string_view value = request.header(SipHeaderId::authorization);
    EXPECT_EQ(param(value, "username"), "alice");
    EXPECT_EQ(param(value, "nc"), "00000001");
    EXPECT_EQ(param(value, "opaque"), "op");
    // The test cannot know the client nonce beforehand, so it reads it from the header and hashes
    // with the same value.
    SipDigestInput in{"alice", "secret",   "example.com",         "n1", "REGISTER", "sip:example.com",
                      "auth",  "00000001", param(value, "cnonce")};
    EXPECT_EQ(param(value, "response"), sipDigestResponse(in));
    EXPECT_EQ(value.find("secret"), std::string_view::npos);

    // A second challenge after our answer means a wrong password: give up.
    EXPECT_FALSE(auth.takeChallenge(challenge(401, R"(realm="example.com", nonce="n2", qop="auth")")));
    // Unless the nonce was only stale, and then once.
    EXPECT_TRUE(auth.takeChallenge(challenge(401, R"(realm="example.com", nonce="n3", qop="auth", stale=true)")));
    // This answer to n3 uses up the one stale retry, so n4 is refused although it is marked stale
    // too.
    auth.authorize(request);
    EXPECT_FALSE(auth.takeChallenge(challenge(401, R"(realm="example.com", nonce="n4", qop="auth", stale=true)")));

    // A fresh request starts afresh; a proxy challenge is answered with Proxy-Authorization.
    auth.reset();
    SipMessage invite = SipMessage::makeRequest("INVITE", "sip:bob@example.com");
    ASSERT_TRUE(auth.takeChallenge(challenge(407, R"(realm="example.com", nonce="n5")")));
    auth.authorize(invite);
    EXPECT_TRUE(invite.hasHeader(SipHeaderId::proxyAuthorization));
    // The challenge offered no qop, so the answer must not carry one.
    EXPECT_EQ(param(invite.header(SipHeaderId::proxyAuthorization), "qop"), "");
    // An unsupported algorithm is not answered.
    auth.reset();
    // After the reset no earlier answer counts against this challenge, so the refusal can come
    // from the algorithm alone.
    EXPECT_FALSE(auth.takeChallenge(challenge(401, R"(realm="x", nonce="n6", algorithm=SHA-512-256)")));
}
