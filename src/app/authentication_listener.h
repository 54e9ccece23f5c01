#pragma once

#include "core/clock.h"
#include "models/authentication_status.h"

#include <QObject>
#include <QString>

namespace merrow {

class Navigator;

// Moves the root between the routes when the sign-in status changes: "/core" at once when
// authenticated, "/login" one second after a sign-out. A newer status cancels a pending move.
class AuthenticationListener : public QObject {
    Q_OBJECT
public:
    AuthenticationListener(Navigator &navigator, Timers &timers, QString supportChatUrl, QObject *parent = nullptr);

    void onStatus(AuthenticationStatus status);

private:
    Navigator &m_navigator;
    Timers &m_timers;
    QString m_supportChatUrl;
    Timer m_pending;
};

} // namespace merrow
