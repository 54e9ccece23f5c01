#pragma once

#include "bloc/bloc.h"
#include "models/settings/settings.h"

#include <functional>

namespace merrow {

class SettingsRepository;

// What every settings page's controller does with a change: read the stored document afresh, let
// `change` set its part of it, and store the whole document. Reading afresh keeps what another
// controller stored meanwhile (the window size, say, while the language changes). A failure is
// logged at error level under `label` and passed on as false; the caller's state then stays.
bool changeStoredSettings(SettingsRepository &settings, const QString &label,
                          const std::function<void(Settings &)> &change);

// A controller over one part of the settings document.
template <class Derived, class State, class Event>
class SettingsBloc : public Bloc<Derived, State, Event> {
protected:
    SettingsBloc(QString name, State initial, SettingsRepository &settings, TimeSource time, QObject *parent)
        : Bloc<Derived, State, Event>(std::move(name), std::move(initial), time, parent), m_settings(settings)
    {}

    // The handler `handler` (logged under the controller's name): stores the document as `change`
    // sets it and shows `value` in the state's field `shown`. False, with the state as it was, when
    // storing failed.
    template <class T>
    bool storeAndShow(const char *handler, const std::function<void(Settings &)> &change, T State::*shown,
                      const T &value)
    {
        const QString label = this->name() + u':' + QLatin1String(handler);
        log().d(label);
        if (!changeStoredSettings(m_settings, label, change))
            return false;
        State next = Derived::fresh(this->state());
        next.*shown = value;
        this->emit(std::move(next));
        return true;
    }

    // The copy of a state that a change starts from (a controller with one-shot fields clears them).
    static State fresh(const State &state) { return state; }

    SettingsRepository &m_settings;
};

} // namespace merrow
