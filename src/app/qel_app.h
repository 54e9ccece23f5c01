#pragma once

#include "bloc/authentication/authentication_bloc.h"

#include <QWidget>

#include <memory>

class QStackedWidget;

namespace merrow {

class AppServices;
class AuthenticationListener;
class Navigator;
class ThemeAnimation;

// The application root: the navigator with its routes, the process-wide authentication
// controller, and the listener that moves between routes when the sign-in status changes.
class QelApp : public QWidget {
    Q_OBJECT
public:
    QelApp(AppServices &services, TimeSource time, QString supportChatUrl, QWidget *parent = nullptr);
    ~QelApp() override;

    Navigator &navigator() { return *m_navigator; }
    // Theme changes go through here: they blend over 200 ms.
    ThemeAnimation &theme() { return *m_theme; }
    AuthenticationBloc &authenticationBloc() { return *m_authentication; }

private:
    QStackedWidget *m_stack;
    Navigator *m_navigator;
    ThemeAnimation *m_theme;
    BlocHandle<AuthenticationBloc> m_authentication;
    AuthenticationListener *m_listener;
};

// Applies the look of the whole program: Roboto, the green accent, the text-selection colour.
void applyTheme();

} // namespace merrow
