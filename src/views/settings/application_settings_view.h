#pragma once

#include "bloc/bloc.h"
#include "bloc/settings/application_settings_bloc.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace merrow {

class CoreBloc;
class SettingsCheckBox;
class SettingsChoiceList;
class SettingsPage;

// "Application settings": always on top and the language. A chosen language is stored by the
// page's controller and then applied by the main controller to the whole window.
class ApplicationSettingsView : public QWidget {
    Q_OBJECT
public:
    static QString routeName() { return QStringLiteral("ApplicationSettingsView"); }

    ApplicationSettingsView(BlocHandle<ApplicationSettingsBloc> bloc, QPointer<CoreBloc> core,
                            std::function<void()> returnButtonHandler, QWidget *parent = nullptr);
    ~ApplicationSettingsView() override;

    ApplicationSettingsBloc &bloc() { return *m_bloc; }
    SettingsPage *page() const { return m_page; }
    SettingsCheckBox *alwaysOnTop() const { return m_alwaysOnTop; }
    SettingsChoiceList *languages() const { return m_languages; }

private:
    void render(const ApplicationSettingsState &state);

    BlocHandle<ApplicationSettingsBloc> m_bloc;
    SettingsPage *m_page;
    SettingsCheckBox *m_alwaysOnTop;
    SettingsChoiceList *m_languages;
};

} // namespace merrow
