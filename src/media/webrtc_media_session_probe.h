#pragma once

// For tests that look inside a call's pipeline: whoever includes this links GStreamer itself.

#include "media/webrtc_media_session.h"

#include <gst/gst.h>

namespace merrow::media {

// The session's pipeline while it has one, else null; the session keeps the reference.
GstElement *pipelineOf(const WebRtcMediaSession &session);

} // namespace merrow::media
