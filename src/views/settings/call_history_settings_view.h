/*
 * Declares the call history settings page, which holds its controller and gives access to its two
 * choice lists.
 */
#pragma once

#include "bloc/bloc.h"
#include "bloc/settings/call_history_settings_bloc.h"

#include <QWidget>

#include <functional>

namespace merrow {

// Forward declarations are enough because the header only stores and returns pointers to these
// widgets.
class SettingsChoiceList;
class SettingsPage;

// "Call history settings": how many days back and how many calls the call history asks for.
class CallHistorySettingsView : public QWidget {
    Q_OBJECT
public:
    // Also used as the widget's object name; the string lacks the "View" ending of the class name.
    static QString routeName() { return QStringLiteral("CallHistorySettings"); }

    CallHistorySettingsView(BlocHandle<CallHistorySettingsBloc> bloc, std::function<void()> returnButtonHandler,
                            QWidget *parent = nullptr);
    ~CallHistorySettingsView() override;

    CallHistorySettingsBloc &bloc() { return *m_bloc; }
    SettingsPage *page() const { return m_page; }
    SettingsChoiceList *periods() const { return m_periods; }
    SettingsChoiceList *limits() const { return m_limits; }

private:
    BlocHandle<CallHistorySettingsBloc> m_bloc;
    // These pointers have no initial value; the constructor must assign them before it subscribes
    // to the controller.
    SettingsPage *m_page;
    SettingsChoiceList *m_periods;
    SettingsChoiceList *m_limits;
};

} // namespace merrow
