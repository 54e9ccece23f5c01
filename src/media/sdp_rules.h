#pragma once

#include <QString>

#include <gst/sdp/sdp.h>

#include <optional>

namespace merrow::media {

// Payload types we offer.
constexpr int kOpusPayload = 111;
constexpr int kDtmfPayload48k = 101;
constexpr int kDtmfPayload8k = 126;

// What a usable remote description gives us for the audio stream.
struct RemoteAudio {
    int opusPayload = kOpusPayload;
    std::optional<int> dtmfPayload48k; // telephone-event at Opus's clock rate, the one we can send
};

// Checks a remote description before it reaches webrtcbin, so a peer we can't talk to fails
// with a clear reason instead of a call without sound. Throws MediaError.
RemoteAudio checkRemoteSdp(const GstSDPMessage *sdp, bool isAnswer);

// Parses an SDP text; throws MediaError when it can't be read.
GstSDPMessage *parseSdp(const QString &text);

// Makes our offer list Opus first, then telephone-event at 48000 and 8000: webrtcbin offers only
// the formats its not yet negotiated sending path reports.
void completeOffer(GstSDPMessage *offer);

// What we send to a SIP peer promises no trickled candidates: it gets them all at once and we
// take none later (webrtcbin advertises trickle ICE in every description).
void dropTrickleOption(GstSDPMessage *sdp);

// Keeps telephone-event in our answer: webrtcbin answers with only the first common codec.
void addDtmfToAnswer(GstSDPMessage *answer, int payload);

} // namespace merrow::media
