#pragma once

#include "bloc/settings/application_settings_event.h"
#include "bloc/settings/application_settings_state.h"
#include "bloc/settings/settings_bloc.h"

#include <functional>

namespace merrow {

class WindowRepository;

// Keeps the application part of the settings document. The main route keeps one for the whole
// session (the main controller sends it the window size after every resize); the application
// settings page makes its own. Each change reads the stored document afresh, so neither undoes
// what the other stored.
class ApplicationSettingsBloc final
    : public SettingsBloc<ApplicationSettingsBloc, ApplicationSettingsState, ApplicationSettingsEvent> {
    Q_OBJECT
public:
    // `window` (may be null) takes the always-on-top flag at once.
    ApplicationSettingsBloc(SettingsRepository &settings, WindowRepository *window, TimeSource time,
                            QObject *parent = nullptr);

    // Called after a chosen language has been stored (the page asks the main controller to apply
    // the stored application settings then).
    void onLanguageStored(std::function<void()> callback) { m_languageStored = std::move(callback); }

private:
    friend Bloc;
    void handle(const ApplicationSettingsUpdateAlwaysOnTopEvent &event);
    void handle(const ApplicationSettingsUpdateLangEvent &event);
    void handle(const ApplicationSettingsUpdateAppSizeEvent &event);

    WindowRepository *m_window;
    std::function<void()> m_languageStored;
};

} // namespace merrow
