// libFuzzer target for the SDP parser and the edits a call makes (build/fuzz, scripts/fuzz).
#include "sip/sip_sdp.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace merrow::sip;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    auto sdp = SdpSession::parse(input);
    if (!sdp)
        return 0;
    // Everything a call reads from a remote description.
    (void)sdp->originVersion();
    (void)sdp->originSessionId();
    for (const SdpMedia &media : sdp->media()) {
        (void)sdp->direction(media);
        (void)sdp->fingerprint(media);
        (void)sdp->iceUfrag(media);
        (void)sdp->candidates(media);
        for (const auto &format : media.formats)
            (void)media.codecName(format);
    }
    // What a remote description goes through before the media engine and in answers to it.
    const SdpSession normalised = forMediaEngine(*sdp, &*sdp);
    (void)unusableReason(normalised);
    if (auto answer = answerTo(*sdp, normalised, SdpDirection::sendrecv)) {
        settleDescription(*answer, "passive");
        if (answer->media().size() != sdp->media().size() || !SdpSession::parse(answer->toString()))
            __builtin_trap();
    }
    SdpSession withCandidates = *sdp;
    useDefaultCandidates(withCandidates);
    if (!SdpSession::parse(withCandidates.toString()))
        __builtin_trap();
    // What a hold writes must read back with the same sections and the new direction.
    const std::size_t sections = sdp->media().size();
    if (SdpMedia *audio = sdp->audio()) {
        sdp->setDirection(*audio, SdpDirection::sendonly);
        sdp->bumpVersion();
    }
    auto again = SdpSession::parse(sdp->toString());
    if (!again || again->media().size() != sections)
        __builtin_trap();
    if (again->audio() && again->direction(*again->audio()) != SdpDirection::sendonly)
        __builtin_trap();
    return 0;
}
