#include "sip/sip_auth.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <openssl/rand.h>

#include <cstdio>
#include <stdexcept>

namespace merrow::sip {

namespace {

std::string md5Hex(std::string_view text)
{
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray(text.data(), qsizetype(text.size())), QCryptographicHash::Md5);
    return digest.toHex().toStdString();
}

std::string unquote(std::string_view value)
{
    value = trim(value);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        std::string out;
        for (std::size_t i = 1; i + 1 < value.size(); ++i) {
            if (value[i] == '\\' && i + 2 < value.size())
                ++i;
            out += value[i];
        }
        return out;
    }
    return std::string(value);
}

std::string quote(std::string_view value)
{
    std::string out = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

} // namespace

bool SipDigestChallenge::offersQopAuth() const
{
    std::string_view rest = qopOptions;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        if (equalsNoCase(trim(rest.substr(0, comma)), "auth"))
            return true;
        if (comma == std::string_view::npos)
            break;
        rest = rest.substr(comma + 1);
    }
    return false;
}

std::optional<SipDigestChallenge> SipDigestChallenge::parse(std::string_view headerValue)
{
    std::string_view value = trim(headerValue);
    if (value.size() < 7 || !equalsNoCase(value.substr(0, 6), "Digest") || (value[6] != ' ' && value[6] != '\t'))
        return std::nullopt;
    SipDigestChallenge challenge;
    challenge.algorithm = "MD5";
    // The auth-params are a comma list whose values may be quoted (and hold commas).
    for (std::string_view part : splitHeaderList(value.substr(7))) {
        const auto eq = part.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string_view name = trim(part.substr(0, eq));
        const std::string v = unquote(part.substr(eq + 1));
        if (equalsNoCase(name, "realm"))
            challenge.realm = v;
        else if (equalsNoCase(name, "nonce"))
            challenge.nonce = v;
        else if (equalsNoCase(name, "opaque"))
            challenge.opaque = v;
        else if (equalsNoCase(name, "algorithm"))
            challenge.algorithm = v;
        else if (equalsNoCase(name, "qop"))
            challenge.qopOptions = v;
        else if (equalsNoCase(name, "stale"))
            challenge.stale = equalsNoCase(v, "true");
    }
    if (challenge.nonce.empty())
        return std::nullopt;
    return challenge;
}

std::string sipDigestResponse(const SipDigestInput &in)
{
    const std::string ha1 = md5Hex(in.user + ':' + in.realm + ':' + in.password);
    const std::string ha2 = md5Hex(in.method + ':' + in.uri);
    if (in.qop.empty())
        return md5Hex(ha1 + ':' + in.nonce + ':' + ha2);
    return md5Hex(ha1 + ':' + in.nonce + ':' + in.nc + ':' + in.cnonce + ':' + in.qop + ':' + ha2);
}

bool SipDigestAuthenticator::takeChallenge(const SipMessage &response)
{
    const bool proxy = response.status() == 407;
    const SipHeaderId id = proxy ? SipHeaderId::proxyAuthenticate : SipHeaderId::wwwAuthenticate;
    std::optional<SipDigestChallenge> chosen;
    for (const auto &h : response.headers()) {
        if (h.id != id)
            continue;
        auto challenge = SipDigestChallenge::parse(h.value);
        if (challenge && equalsNoCase(challenge->algorithm, "MD5")) {
            chosen = std::move(challenge);
            break;
        }
    }
    if (!chosen)
        return false;
    if (m_answered) {
        // Our answer was refused: only a stale nonce is worth one more try.
        if (!chosen->stale || m_staleRetries >= 1)
            return false;
        ++m_staleRetries;
    }
    if (!m_challenge || m_challenge->nonce != chosen->nonce)
        m_nc = 0;
    m_challenge = std::move(chosen);
    m_proxy = proxy;
    return true;
}

void SipDigestAuthenticator::authorize(SipMessage &request)
{
    if (!m_challenge)
        return;
    const SipDigestChallenge &c = *m_challenge;
    SipDigestInput in;
    in.user = m_user;
    in.password = m_password;
    in.realm = c.realm;
    in.nonce = c.nonce;
    in.method = std::string(request.method());
    in.uri = std::string(request.requestUri());
    if (c.offersQopAuth()) {
        in.qop = "auth";
        char nc[9];
        std::snprintf(nc, sizeof nc, "%08x", ++m_nc);
        in.nc = nc;
        in.cnonce = sipRandomToken(16);
    }
    std::string value = "Digest username=" + quote(m_user) + ", realm=" + quote(c.realm) + ", nonce=" + quote(c.nonce)
        + ", uri=" + quote(in.uri) + ", response=" + quote(sipDigestResponse(in)) + ", algorithm=MD5";
    if (!c.opaque.empty())
        value += ", opaque=" + quote(c.opaque);
    if (!in.qop.empty())
        value += ", qop=auth, nc=" + in.nc + ", cnonce=" + quote(in.cnonce);
    request.setHeader(m_proxy ? SipHeaderId::proxyAuthorization : SipHeaderId::authorization, value);
    m_answered = true;
}

std::string sipRandomToken(std::size_t length)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string bytes(length, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), int(length)) != 1)
        throw std::runtime_error("no random bytes");
    for (char &c : bytes)
        c = alphabet[static_cast<unsigned char>(c) % 36];
    return bytes;
}

} // namespace merrow::sip
