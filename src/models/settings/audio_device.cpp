#include "models/settings/audio_device.h"

#include "media/audio_device_info.h"

namespace merrow {

AudioDevice AudioDevice::fromMediaDeviceInfo(const media::AudioDeviceInfo &info)
{
    AudioDeviceType type = AudioDeviceType::unknown;
    switch (info.kind) {
    case media::AudioDeviceInfo::Kind::input:
        type = AudioDeviceType::input;
        break;
    case media::AudioDeviceInfo::Kind::output:
        type = AudioDeviceType::output;
        break;
    }
    return AudioDevice{info.id, info.label, type};
}

Json AudioDevice::toJson() const
{
    return Json{{"id", toStd(id)}, {"label", toStd(label)}, {"type", static_cast<int>(type)}};
}

AudioDevice AudioDevice::fromJson(const Json &json)
{
    json_read::object(json, "AudioDevice");
    AudioDevice device{json_read::text(json, "id"), json_read::text(json, "label"), AudioDeviceType::unknown};
    if (auto index = json_read::optionalInteger(json, "type")) {
        if (*index < 0 || *index > 2)
            throw JsonReadError(JsonReadError::Kind::wrongType, "type");
        device.type = static_cast<AudioDeviceType>(*index);
    }
    return device;
}

} // namespace merrow
