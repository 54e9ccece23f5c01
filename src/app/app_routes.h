#pragma once

#include "app/navigator.h"

namespace merrow {

class AppServices;

// The three named routes: "/" splash, "/login" sign-in, "/core" the signed-in application.
std::vector<Navigator::Route> getRoutes(AppServices &services);

} // namespace merrow
