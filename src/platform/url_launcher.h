#pragma once

#include <QUrl>

namespace merrow {

// Opens a link with the system's handler (browser, mail program). One application-wide service;
// views receive it from their routes.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    // True when the system took the link; does not wait for the handler.
    virtual bool open(const QUrl &url) = 0;
};

// The desktop's launcher (QDesktopServices).
class DesktopUrlLauncher final : public UrlLauncher {
public:
    bool open(const QUrl &url) override;
};

} // namespace merrow
