#pragma once

#include <QPointer>

namespace merrow {

class AppServices;
class CoreBloc;
class Navigator;
class VoIPBloc;

// Pushes the settings hub over the main page, for the main page's controllers.
void openSettingsView(AppServices &services, Navigator &navigator, QPointer<CoreBloc> core, QPointer<VoIPBloc> voip);

} // namespace merrow
