/*
 * Stores the call history's period and call limit one at a time through storeAndShow, starting
 * from the values already saved.
 */
#include "bloc/settings/call_history_settings_bloc.h"

#include "repositories/settings_repository.h"

namespace merrow {

CallHistorySettingsBloc::CallHistorySettingsBloc(SettingsRepository &settings, TimeSource time, QObject *parent)
    : SettingsBloc(QStringLiteral("CallHistorySettingsBloc"),
                   CallHistorySettingsState::fromSettings(settings.getSettings().callHistorySettings), settings, time,
                   parent)
{}

void CallHistorySettingsBloc::handle(const CallHistorySettingsUpdatePeriodInDaysEvent &event)
{
    const QString value = event.periodInDays;
    // The lambda writes the stored field and the member pointer names the shown one. Both must
    // mean the same setting, or the page would show something that was not stored.
    storeAndShow(
        "_callHistorySettingsUpdatePeriodInDaysEvent",
        [&value](Settings &s) { s.callHistorySettings.periodInDays = value; }, &CallHistorySettingsState::periodInDays,
        value);
}

// The limit is passed on as text, with no parsing or range check here.
void CallHistorySettingsBloc::handle(const CallHistorySettingsUpdateCallsLimitEvent &event)
{
    const QString value = event.callsLimit;
    storeAndShow(
        "_callHistorySettingsUpdateCallsLimitEvent",
        [&value](Settings &s) { s.callHistorySettings.callsLimit = value; }, &CallHistorySettingsState::callsLimit,
        value);
}

} // namespace merrow
