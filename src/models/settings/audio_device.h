#pragma once

#include "core/json_read.h"

#include <QString>

namespace merrow {

namespace media {
struct AudioDeviceInfo;
}

// Stored by its index: input 0, output 1, unknown 2.
enum class AudioDeviceType { input = 0, output = 1, unknown = 2 };

// An audio input or output device as the settings keep it.
struct AudioDevice {
    QString id;
    QString label;
    AudioDeviceType type = AudioDeviceType::unknown;

    bool operator==(const AudioDevice &) const = default;

    // From a device the media engine lists.
    static AudioDevice fromMediaDeviceInfo(const media::AudioDeviceInfo &info);

    Json toJson() const;
    // "id" and "label" required as texts; "type" absent or null is unknown, an index outside 0..2 fails.
    static AudioDevice fromJson(const Json &json);
};

} // namespace merrow
