#pragma once

#include "ui/navigator.h"

namespace merrow {

class AppServices;

// The three named routes: "/" splash, "/login" sign-in, "/core" the signed-in application. Each
// route builds its page's controllers from the application-wide services and hands them to the page.
std::vector<Navigator::Route> getRoutes(AppServices &services);

// Opens the debug page over the current route; its back arrow returns.
void openDebugView(AppServices &services, Navigator &navigator);

} // namespace merrow
