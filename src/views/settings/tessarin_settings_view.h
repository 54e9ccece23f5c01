/*
 * Declares the page that edits the visitor information's settings through a controller it holds.
 * The constructor builds the controls and binds them to the controller's state, and the accessors
 * hand out the parts without giving up ownership.
 */
#pragma once

#include "bloc/bloc.h"
#include "bloc/settings/tessarin_settings_bloc.h"

#include <QWidget>

#include <functional>

namespace merrow {

class SettingsCheckBox;
class SettingsChoiceList;
class SettingsPage;

// "Tessarin settings": the period and sessions per period the visitor information asks for, and
// which of its blocks it shows.
class TessarinSettingsView : public QWidget {
    Q_OBJECT
public:
    // Also serves as the widget's object name, and the hub passes it to pushPage with the page.
    static QString routeName() { return QStringLiteral("TessarinSettingsView"); }

    TessarinSettingsView(BlocHandle<TessarinSettingsBloc> bloc, std::function<void()> returnButtonHandler,
                         QWidget *parent = nullptr);
    ~TessarinSettingsView() override;

    TessarinSettingsBloc &bloc() { return *m_bloc; }
    SettingsPage *page() const { return m_page; }
    SettingsChoiceList *periods() const { return m_periods; }
    SettingsChoiceList *sessions() const { return m_sessions; }
    SettingsCheckBox *generalInfo() const { return m_generalInfo; }
    SettingsCheckBox *allSessions() const { return m_allSessions; }
    SettingsCheckBox *topPages() const { return m_topPages; }

private:
    // The handle is moved in by the constructor and lives as long as the view, which the controls'
    // callbacks rely on.
    BlocHandle<TessarinSettingsBloc> m_bloc;
    // These pointers do not own their widgets: Qt's parent tree deletes them. They have no initial
    // values and are set in the constructor's body.
    SettingsPage *m_page;
    SettingsChoiceList *m_periods;
    SettingsChoiceList *m_sessions;
    SettingsCheckBox *m_generalInfo;
    SettingsCheckBox *m_allSessions;
    SettingsCheckBox *m_topPages;
};

} // namespace merrow
