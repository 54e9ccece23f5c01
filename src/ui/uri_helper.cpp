#include "ui/uri_helper.h"

#include "core/app_logs.h"
#include "core/translations.h"
#include "platform/url_launcher.h"
#include "ui/notifications/snack_bar.h"

#include <QUrl>
#include <QWidget>

namespace merrow {

bool UriHelper::isAllowed(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("mailto"))
        return !url.path().isEmpty();
    return (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) && !url.host().isEmpty();
}

bool UriHelper::launch(QWidget *context, const QString &url, UrlLauncher &launcher)
{
    log().d(QStringLiteral("UriHelper:launch"));
    const QUrl parsed(url, QUrl::StrictMode);
    bool opened = false;
    if (isAllowed(parsed)) {
        try {
            opened = launcher.open(parsed);
        } catch (...) {
            log().e(QStringLiteral("UriHelper:launch"), std::current_exception());
        }
    } else {
        log().w(QStringLiteral("UriHelper:launch refused a link that is not http, https or mailto"));
    }
    if (opened)
        return true;
    if (context)
        new SnackBarAlert(context, tr("Could not launch ") + url);
    return false;
}

bool UriHelper::mailTo(QWidget *context, const QString &address, UrlLauncher &launcher)
{
    log().d(QStringLiteral("UriHelper:mailTo"));
    return launch(context, QStringLiteral("mailto:") + address, launcher);
}

} // namespace merrow
