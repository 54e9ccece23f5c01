#include "app/app_routes.h"

#include "core/app_logs.h"
#include "bloc/core/core_page.h"
#include "bloc/login/login_view.h"
#include "bloc/splash/splash_page.h"

namespace merrow {

std::vector<Navigator::Route> getRoutes(AppServices &services)
{
    return {
        {QStringLiteral("/"), [](const std::any &) -> QWidget * { return new SplashPage; }},
        {QStringLiteral("/login"),
         [&services](const std::any &arguments) -> QWidget * {
             LoginRoutesArguments login;
             if (const auto *given = std::any_cast<LoginRoutesArguments>(&arguments))
                 login = *given;
             else if (arguments.has_value())
                 log().w(QStringLiteral("getRoutes: \"/login\" got arguments of another type"));
             return new LoginView(services, login);
         }},
        {QStringLiteral("/core"), [&services](const std::any &) -> QWidget * { return new CorePage(services); }},
    };
}

} // namespace merrow
