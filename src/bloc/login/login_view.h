#pragma once

#include "bloc/login/login_routes_arguments.h"

#include <QWidget>

namespace merrow {

class AppServices;

// The sign-in page of the route "/login".
class LoginView : public QWidget {
    Q_OBJECT
public:
    LoginView(AppServices &services, LoginRoutesArguments arguments, QWidget *parent = nullptr);
    const LoginRoutesArguments &arguments() const { return m_arguments; }

private:
    LoginRoutesArguments m_arguments;
};

} // namespace merrow
