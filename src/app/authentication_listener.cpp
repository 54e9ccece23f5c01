#include "app/authentication_listener.h"

#include "bloc/login/login_routes_arguments.h"
#include "core/app_logs.h"
#include "core/translations.h"
#include "ui/navigator.h"

namespace merrow {

AuthenticationListener::AuthenticationListener(Navigator &navigator, Timers &timers, QString supportChatUrl,
                                               QObject *parent)
    : QObject(parent), m_navigator(navigator), m_timers(timers), m_supportChatUrl(std::move(supportChatUrl))
{}

void AuthenticationListener::onStatus(AuthenticationStatus status)
{
    switch (status) {
    case AuthenticationStatus::unknown:
    case AuthenticationStatus::progress:
        return;
    case AuthenticationStatus::authenticated:
        m_pending.cancel();
        m_navigator.pushNamedAndRemoveAll(QStringLiteral("/core"));
        return;
    case AuthenticationStatus::unauthenticated:
    case AuthenticationStatus::conflictUnauthenticated: {
        LoginRoutesArguments arguments;
        if (status == AuthenticationStatus::conflictUnauthenticated) {
            arguments.message =
                tr("Your SIP account is logged in from another device. If it wasn\u2019t you, contact ");
            arguments.link = m_supportChatUrl;
            arguments.linkText = tr("support.");
        }
        m_pending = m_timers.singleShot(std::chrono::seconds(1), this, [this, arguments] {
            m_navigator.pushNamedAndRemoveAll(QStringLiteral("/login"), arguments);
        });
        return;
    }
    }
}

} // namespace merrow
