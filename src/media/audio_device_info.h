#pragma once

#include <QString>

namespace merrow::media {

// An audio device as the media engine lists it.
struct AudioDeviceInfo {
    enum class Kind { input, output };
    QString id;    // stable across restarts of the program while the device exists
    QString label; // human-readable name
    Kind kind = Kind::input;
    bool isDefault = false;
    bool operator==(const AudioDeviceInfo &) const = default;
};

} // namespace merrow::media
