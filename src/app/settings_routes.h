#pragma once

#include "core/clock.h"
#include "repositories/general_player.h"
#include "views/settings/settings_view.h"

#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace merrow {

class AppServices;
class CoreBloc;
class SettingsRepository;
class VoIPBloc;
class WindowRepository;

// Pages over the main page: pushed by name, and the top one closed.
struct PagesOverMainPage {
    std::function<void(QWidget *page, const QString &name)> push;
    std::function<void()> pop;
};

// The settings pages' controllers over the stored settings; `window` (may be null) takes the
// always-on-top flag; custom ringtones are kept in `folders.ringtones`.
SettingsView::Controllers settingsControllers(SettingsRepository &settings, WindowRepository *window,
                                              GeneralPlayer::Folders folders, TimeSource time);

// Pushes the settings hub over the main page, for the main page's controllers.
void openSettingsView(AppServices &services, const PagesOverMainPage &pages, QPointer<CoreBloc> core,
                      QPointer<VoIPBloc> voip);

} // namespace merrow
