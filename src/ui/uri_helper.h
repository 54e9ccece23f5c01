#pragma once

#include <QString>

class QUrl;
class QWidget;

namespace merrow {

class UrlLauncher;

// Opens web and mail links. Only http, https and mailto links are ever opened; anything else, and
// a link the system refuses, is reported with the alert "Could not launch " and the link over
// `context` (only logged when there is none).
class UriHelper {
public:
    // True when the link was handed to the system. Never throws.
    static bool launch(QWidget *context, const QString &url, UrlLauncher &launcher);
    static bool mailTo(QWidget *context, const QString &address, UrlLauncher &launcher);

    // Whether a link may be opened at all (scheme http, https or mailto, and well formed).
    static bool isAllowed(const QUrl &url);
};

} // namespace merrow
