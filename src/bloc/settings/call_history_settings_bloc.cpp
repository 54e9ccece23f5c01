#include "bloc/settings/call_history_settings_bloc.h"

#include "bloc/settings/settings_store.h"

namespace merrow {

CallHistorySettingsBloc::CallHistorySettingsBloc(SettingsRepository &settings, TimeSource time, QObject *parent)
    : Bloc(QStringLiteral("CallHistorySettingsBloc"),
           CallHistorySettingsState::fromSettings(settings.getSettings().callHistorySettings), time, parent),
      m_settings(settings)
{}

void CallHistorySettingsBloc::handle(const CallHistorySettingsUpdatePeriodInDaysEvent &event)
{
    const QString label = QStringLiteral("CallHistorySettingsBloc:_callHistorySettingsUpdatePeriodInDaysEvent");
    log().d(label);
    if (!changeStoredSettings(m_settings, label,
                              [&event](Settings &s) { s.callHistorySettings.periodInDays = event.periodInDays; }))
        return;
    CallHistorySettingsState next = state();
    next.periodInDays = event.periodInDays;
    emit(next);
}

void CallHistorySettingsBloc::handle(const CallHistorySettingsUpdateCallsLimitEvent &event)
{
    const QString label = QStringLiteral("CallHistorySettingsBloc:_callHistorySettingsUpdateCallsLimitEvent");
    log().d(label);
    if (!changeStoredSettings(m_settings, label,
                              [&event](Settings &s) { s.callHistorySettings.callsLimit = event.callsLimit; }))
        return;
    CallHistorySettingsState next = state();
    next.callsLimit = event.callsLimit;
    emit(next);
}

} // namespace merrow
