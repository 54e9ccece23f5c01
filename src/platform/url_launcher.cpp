#include "platform/url_launcher.h"

#include <QDesktopServices>

namespace merrow {

bool DesktopUrlLauncher::open(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace merrow
