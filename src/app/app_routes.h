#pragma once

#include "bloc/bloc.h"
#include "ui/navigator.h"

namespace merrow {

class AppServices;
class VoIPBloc;

// The named routes: "/" splash, "/login" sign-in, "/core" the signed-in application, and the pages
// pushed over it by name ("TessarInfoView" with TessarInfoArgs). Each
// route builds its page's controllers from the application-wide services and hands them to the page;
// "/core" also needs the root's Navigator among them.
std::vector<Navigator::Route> getRoutes(AppServices &services);

// The signed-in session's call controller as the route "/core" makes it: it starts the SIP user
// agent and takes the numbers of deep links for as long as it is open.
BlocHandle<VoIPBloc> buildVoIPBloc(AppServices &services);

// Opens the debug page over the current route; its back arrow returns.
void openDebugView(AppServices &services, Navigator &navigator);

} // namespace merrow
