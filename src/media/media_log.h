#pragma once

// What the media engine's users see of its logging and failures; no GStreamer here.

#include <QString>

#include <functional>
#include <stdexcept>

namespace merrow::media {

// Where the media engine writes its lines: a debug line (error empty) or an error line.
struct MediaLog {
    std::function<void(const QString &message)> debug;
    std::function<void(const QString &message, const QString &error)> error;

    void d(const QString &message) const
    {
        if (debug)
            debug(message);
    }
    void e(const QString &message, const QString &errorText) const
    {
        if (error)
            error(message, errorText);
    }
};

// A failure of the media engine with a text fit for a log line or a call's failure reason.
class MediaError : public std::runtime_error {
public:
    explicit MediaError(const QString &text) : std::runtime_error(text.toStdString()) {}
};

} // namespace merrow::media
