/*
 * Turns each change event of the page into one stored field and one shown field. Every handler
 * only picks a pair of member pointers and passes them to `update`, which leaves storing, logging
 * and emitting to storeAndShow. The first state is read from the stored document in the
 * constructor.
 */
#include "bloc/settings/tessarin_settings_bloc.h"

#include "repositories/settings_repository.h"

namespace merrow {

TessarinSettingsBloc::TessarinSettingsBloc(SettingsRepository &settings, TimeSource time, QObject *parent)
    : SettingsBloc(QStringLiteral("TessarinSettingsBloc"),
                   TessarinSettingsState::fromSettings(settings.getSettings().tessarinSettings), settings, time, parent)
{}

// T is deduced from both member pointers and the value, so a text cannot be paired with a switch.
// Two different switches would still compile, so check the pairing when adding a handler.
template <class T>
void TessarinSettingsBloc::update(const char *handler, T TessarinSettings::*stored, T TessarinSettingsState::*shown,
                                  const T &value)
{
    // Capturing by reference is enough, as `change` runs before storeAndShow returns. Its false
    // result needs no handling here: the state has then stayed as it was.
    storeAndShow(
        handler, [&](Settings &s) { s.tessarinSettings.*stored = value; }, shown, value);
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

// Despite the event's name this carries an on/off switch, not a limit.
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
