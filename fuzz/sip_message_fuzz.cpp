// libFuzzer target for the SIP message, URI and name-addr parsers (build/fuzz, scripts/fuzz).
#include "sip/sip_message.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace merrow::sip;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    SipParseResult result = SipMessage::parse(input);
    if (result.message) {
        const SipMessage &m = *result.message;
        // Everything a user agent reads from a received message.
        (void)m.topVia();
        (void)m.from();
        (void)m.to();
        (void)m.cseq();
        if (m.isRequest())
            (void)SipUri::parse(m.requestUri());
        for (auto value : m.headerValues(SipHeaderId::contact))
            (void)SipNameAddr::parse(value);
        for (auto value : m.headerValues(SipHeaderId::via))
            (void)SipVia::parse(value);
        for (auto value : m.headerValues(SipHeaderId::recordRoute))
            (void)SipNameAddr::parse(value);
        if (result.ok()) {
            // What we write out must read back.
            SipMessage copy = m;
            copy.prependHeader("Via", "SIP/2.0/WSS fuzz.invalid;branch=z9hG4bKfuzz");
            SipParseResult again = SipMessage::parse(copy.serialize());
            if (!again.message)
                __builtin_trap();
        }
        (void)makeResponseTo(m, 400, "Bad Request", "tag");
    }
    (void)SipUri::parse(input);
    (void)SipNameAddr::parse(input);
    (void)sipUnescape(input);
    return 0;
}
