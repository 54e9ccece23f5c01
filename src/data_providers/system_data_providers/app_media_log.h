#pragma once

#include "media/gst_support.h"

namespace merrow {

// The media engine's lines in the application's log.
media::MediaLog appMediaLog();

} // namespace merrow
