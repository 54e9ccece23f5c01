/*
 * Stores each changed application setting first, then shows it, and only after a successful store
 * passes it on to the window or the language callback. A failed store therefore leaves the shown
 * state and the window as they were.
 */
#include "bloc/settings/application_settings_bloc.h"

#include "repositories/settings_repository.h"
#include "repositories/window_repository.h"

namespace merrow {

// The first state comes from the stored settings, so the page starts with what was saved.
ApplicationSettingsBloc::ApplicationSettingsBloc(SettingsRepository &settings, WindowRepository *window,
                                                 TimeSource time, QObject *parent)
    : SettingsBloc(QStringLiteral("ApplicationSettingsBloc"),
                   ApplicationSettingsState::fromSettings(settings.getSettings().applicationSettings), settings, time,
                   parent),
      m_window(window)
{}

void ApplicationSettingsBloc::handle(const ApplicationSettingsUpdateAlwaysOnTopEvent &event)
{
    const bool onTop = event.alwaysOnTop;
    if (storeAndShow(
            "_applicationSettingsUpdateAlwaysOnTopEvent",
            [onTop](Settings &s) { s.applicationSettings.alwaysOnTop = onTop; }, &ApplicationSettingsState::alwaysOnTop,
            onTop)
        && m_window)
        m_window->setAlwaysOnTop(onTop);
}

void ApplicationSettingsBloc::handle(const ApplicationSettingsUpdateLangEvent &event)
{
    const QString lang = event.lang;
    // The callback is optional: calling an empty std::function would throw, so it is tested after
    // the store.
    if (storeAndShow(
            "_applicationSettingsUpdateLangEvent", [&lang](Settings &s) { s.applicationSettings.lang = lang; },
            &ApplicationSettingsState::lang, lang)
        && m_languageStored)
        m_languageStored();
}

void ApplicationSettingsBloc::handle(const ApplicationSettingsUpdateAppSizeEvent &event)
{
    const QString label = QStringLiteral("ApplicationSettingsBloc:_applicationSettingsUpdateAppSizeEvent");
    log().d(label);
    // Width and height go into one store and one emitted state, so a new width is never kept with
    // an old height.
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
