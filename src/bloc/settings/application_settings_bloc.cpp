#include "bloc/settings/application_settings_bloc.h"

#include "bloc/settings/settings_store.h"
#include "repositories/settings_repository.h"
#include "repositories/window_repository.h"

namespace merrow {

ApplicationSettingsBloc::ApplicationSettingsBloc(SettingsRepository &settings, WindowRepository *window,
                                                 TimeSource time, QObject *parent)
    : Bloc(QStringLiteral("ApplicationSettingsBloc"),
           ApplicationSettingsState::fromSettings(settings.getSettings().applicationSettings), time, parent),
      m_settings(settings), m_window(window)
{}

void ApplicationSettingsBloc::handle(const ApplicationSettingsUpdateAlwaysOnTopEvent &event)
{
    const QString label = QStringLiteral("ApplicationSettingsBloc:_applicationSettingsUpdateAlwaysOnTopEvent");
    log().d(label);
    if (!changeStoredSettings(m_settings, label,
                              [&event](Settings &s) { s.applicationSettings.alwaysOnTop = event.alwaysOnTop; }))
        return;
    ApplicationSettingsState next = state();
    next.alwaysOnTop = event.alwaysOnTop;
    emit(next);
    if (m_window)
        m_window->setAlwaysOnTop(event.alwaysOnTop);
}

void ApplicationSettingsBloc::handle(const ApplicationSettingsUpdateLangEvent &event)
{
    const QString label = QStringLiteral("ApplicationSettingsBloc:_applicationSettingsUpdateLangEvent");
    log().d(label);
    if (!changeStoredSettings(m_settings, label, [&event](Settings &s) { s.applicationSettings.lang = event.lang; }))
        return;
    ApplicationSettingsState next = state();
    next.lang = event.lang;
    emit(next);
    if (m_languageStored)
        m_languageStored();
}

void ApplicationSettingsBloc::handle(const ApplicationSettingsUpdateAppSizeEvent &event)
{
    const QString label = QStringLiteral("ApplicationSettingsBloc:_applicationSettingsUpdateAppSizeEvent");
    log().d(label);
    if (!changeStoredSettings(m_settings, label, [&event](Settings &s) {
            s.applicationSettings.appWidth = event.width;
            s.applicationSettings.appHeight = event.height;
        }))
        return;
    ApplicationSettingsState next = state();
    next.appWidth = event.width;
    next.appHeight = event.height;
    emit(next);
}

} // namespace merrow
