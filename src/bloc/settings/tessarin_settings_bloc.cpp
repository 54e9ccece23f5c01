#include "bloc/settings/tessarin_settings_bloc.h"

#include "bloc/settings/settings_store.h"

namespace merrow {

TessarinSettingsBloc::TessarinSettingsBloc(SettingsRepository &settings, TimeSource time, QObject *parent)
    : Bloc(QStringLiteral("TessarinSettingsBloc"),
           TessarinSettingsState::fromSettings(settings.getSettings().tessarinSettings), time, parent),
      m_settings(settings)
{}

template <class T>
void TessarinSettingsBloc::update(const char *handler, T TessarinSettings::*stored, T TessarinSettingsState::*shown,
                                  const T &value)
{
    const QString label = QStringLiteral("TessarinSettingsBloc:") + QLatin1String(handler);
    log().d(label);
    if (!changeStoredSettings(m_settings, label, [&](Settings &s) { s.tessarinSettings.*stored = value; }))
        return;
    TessarinSettingsState next = state();
    next.*shown = value;
    emit(next);
}

void TessarinSettingsBloc::handle(const TessarinSettingsUpdatePeriodInDaysEvent &event)
{
    update("_tessarinSettingsUpdatePeriodInDaysEvent", &TessarinSettings::periodInDays,
           &TessarinSettingsState::periodInDays, event.periodInDays);
}

void TessarinSettingsBloc::handle(const TessarinSettingsUpdateSessionsLimitEvent &event)
{
    update("_tessarinSettingsUpdateSessionsLimitEvent", &TessarinSettings::sessionsLimit,
           &TessarinSettingsState::sessionsLimit, event.sessionsLimit);
}

void TessarinSettingsBloc::handle(const TessarinSettingsUpdateGeneralInfoLimitEvent &event)
{
    update("_tessarinSettingsUpdateGeneralInfoLimitEvent", &TessarinSettings::enabledGeneralInfo,
           &TessarinSettingsState::enabledGeneralInfo, event.enabled);
}

void TessarinSettingsBloc::handle(const TessarinSettingsUpdateAllSessionsForPeriodEvent &event)
{
    update("_tessarinSettingsUpdateAllSessionsForPeriodEvent", &TessarinSettings::enabledAllSessionsForPeriod,
           &TessarinSettingsState::enabledAllSessionsForPeriod, event.enabled);
}

void TessarinSettingsBloc::handle(const TessarinSettingsUpdateTopPagesForPeriodEvent &event)
{
    update("_tessarinSettingsUpdateTopPagesForPeriodEvent", &TessarinSettings::enabledTopPagesForPeriod,
           &TessarinSettingsState::enabledTopPagesForPeriod, event.enabled);
}

} // namespace merrow
