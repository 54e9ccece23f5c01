#include "services/helpers/uri_helper.h"

#include "app/app_logs.h"
#include "app/translations.h"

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

bool UriHelper::lunch(QWidget *context, const QString &url, UrlLauncher &launcher)
{
    log().d(QStringLiteral("UriHelper:lunch"));
    const QUrl parsed(url, QUrl::StrictMode);
    bool opened = false;
    if (isAllowed(parsed)) {
        try {
            opened = launcher.open(parsed);
        } catch (...) {
            log().e(QStringLiteral("UriHelper:lunch"), std::current_exception());
        }
    } else {
        log().w(QStringLiteral("UriHelper:lunch refused a link that is not http, https or mailto"));
    }
    if (opened)
        return true;
    const QString text = tr("Could not launch ") + url;
    if (presenter()) {
        try {
            presenter()(context, text);
        } catch (...) {
            log().e(QStringLiteral("UriHelper:lunch:alert"), std::current_exception());
        }
    }
    return false;
}

bool UriHelper::mailTo(QWidget *context, const QString &address, UrlLauncher &launcher)
{
    log().d(QStringLiteral("UriHelper:mailTo"));
    return lunch(context, QStringLiteral("mailto:") + address, launcher);
}

} // namespace merrow
