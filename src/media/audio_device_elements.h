#pragma once

// How the media library's calls open a device the monitor lists. Private to the media library.

#include "media/audio_device_info.h"

#include <QString>

#include <gst/gst.h>

namespace merrow::media {

class AudioDeviceMonitor;

// A new source or sink element for a listed device (floating reference); null when the id is
// not listed or the monitor is not running.
GstElement *createDeviceElement(const AudioDeviceMonitor &monitor, const QString &id, AudioDeviceInfo::Kind kind);

} // namespace merrow::media
