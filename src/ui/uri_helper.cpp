#include "ui/uri_helper.h"

#include "core/app_logs.h"
#include "core/translations.h"

#include <QWidget>

namespace merrow {

namespace {

UriHelper::AlertPresenter &presenter()
{
    static UriHelper::AlertPresenter instance;
    return instance;
}

} // namespace

void UriHelper::setAlertPresenter(AlertPresenter alertPresenter)
{
    presenter() = std::move(alertPresenter);
}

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
    const QString text = tr("Could not launch ") + url;
    if (presenter()) {
        try {
            presenter()(context, text);
        } catch (...) {
            log().e(QStringLiteral("UriHelper:launch:alert"), std::current_exception());
        }
    }
    return false;
}

bool UriHelper::mailTo(QWidget *context, const QString &address, UrlLauncher &launcher)
{
    log().d(QStringLiteral("UriHelper:mailTo"));
    return launch(context, QStringLiteral("mailto:") + address, launcher);
}

} // namespace merrow
