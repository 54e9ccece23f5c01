#include "platform/url_launcher.h"

#include <QDesktopServices>

namespace merrow {

namespace {

class DesktopUrlLauncher final : public UrlLauncher {
public:
    bool open(const QUrl &url) override { return QDesktopServices::openUrl(url); }
};

} // namespace

UrlLauncher &UrlLauncher::system()
{
    static DesktopUrlLauncher launcher;
    return launcher;
}

} // namespace merrow
