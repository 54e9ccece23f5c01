#pragma once

#include "media/media_log.h"

namespace merrow {

// The media engine's lines in the application's log.
media::MediaLog appMediaLog();

} // namespace merrow
