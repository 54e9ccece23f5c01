#pragma once

#include "bloc/bloc.h"
#include "bloc/login/login_bloc.h"
#include "bloc/login/login_routes_arguments.h"

#include <QWidget>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace merrow {

class CircularProgressIndicator;
class UrlLauncher;
class LoginField;
class PasswordField;
class PrimaryButton;

// The outside pages the sign-in page links to, and what opens them.
struct LoginPageLinks {
    QString forgotPasswordUrl;
    QString siteUrl;           // the privacy policy's site
    QString personalDataEmail; // the privacy policy's address
    UrlLauncher &launcher;
};

// The sign-in page of the route "/login": the credentials form, or the choice of a SIP login among
// the manager's accounts. Shows the message the root sent it here with, and announces each failure
// once per new controller state.
class LoginView : public QWidget {
    Q_OBJECT
public:
    // The view owns `bloc`.
    LoginView(BlocHandle<LoginBloc> bloc, LoginPageLinks links, LoginRoutesArguments arguments,
              QWidget *parent = nullptr);
    ~LoginView() override;

    const LoginRoutesArguments &arguments() const { return m_arguments; }
    LoginBloc &bloc() const { return *m_bloc; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    // The form starts with the keyboard in the username field.
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildForm();
    QWidget *buildAccounts();
    void render(const LoginState &state);
    void renderAccounts(const std::optional<std::vector<Account>> &accounts);
    void announce(const LoginState &state);
    void submit();

    LoginRoutesArguments m_arguments;
    LoginPageLinks m_links;
    BlocHandle<LoginBloc> m_bloc;
    QStackedWidget *m_pages = nullptr;
    LoginField *m_username = nullptr;
    PasswordField *m_password = nullptr;
    PrimaryButton *m_loginButton = nullptr;
    QStackedWidget *m_submitSlot = nullptr; // the button or, in the same place, the spinner
    CircularProgressIndicator *m_progress = nullptr;
    QScrollArea *m_accountList = nullptr;
    QVBoxLayout *m_accountRows = nullptr;
    std::optional<std::vector<Account>> m_shownAccounts;
};

} // namespace merrow
