/*
 * Builds the settings page for the window's always-on-top option and the language. User choices
 * become events for the page's controller, and the resulting state returns through render, which
 * sets both controls. A stored language takes one more step: the controller's callback asks the
 * main controller to apply the settings.
 */
#include "views/settings/application_settings_view.h"

#include "bloc/core/core_bloc.h"
#include "bloc/settings/settings_rules.h"
#include "ui/widgets/tr_label.h"
#include "views/settings/settings_widgets.h"

#include <QVBoxLayout>

namespace merrow {

ApplicationSettingsView::ApplicationSettingsView(BlocHandle<ApplicationSettingsBloc> bloc, QPointer<CoreBloc> core,
                                                 std::function<void()> returnButtonHandler, QWidget *parent)
    : QWidget(parent), m_bloc(std::move(bloc))
{
    setObjectName(routeName());
    // Taken from m_bloc because the bloc parameter was already moved from in the initialiser list.
    ApplicationSettingsBloc *controller = m_bloc.get();
    // The stored language goes to the whole window once it is stored.
    controller->onLanguageStored([core] {
        // The guarded pointer becomes null if the main controller is destroyed first; the language
        // is then stored but not applied here.
        if (core)
            core->add(ApplyAppSettingsEvent{});
    });

    m_page = SettingsPage::fill(this, QStringLiteral("Application settings"), std::move(returnButtonHandler));

    QWidget *window = settingsSection(QStringLiteral("alwaysOnTopSection"));
    QVBoxLayout *windowColumn = sectionColumn(window);
    windowColumn->addWidget(settingsLabel(QStringLiteral("Application window settings"), SettingsText::title, window));
    m_alwaysOnTop = new SettingsCheckBox(
        QStringLiteral("Always on top"),
        [controller](bool on) { controller->add(ApplicationSettingsUpdateAlwaysOnTopEvent{on}); }, window);
    m_alwaysOnTop->setObjectName(QStringLiteral("alwaysOnTop"));
    windowColumn->addWidget(m_alwaysOnTop);
    m_page->addSection(window);

    QWidget *lang = settingsSection(QStringLiteral("langSection"));
    QVBoxLayout *langColumn = sectionColumn(lang);
    langColumn->addWidget(settingsLabel(QStringLiteral("Language"), SettingsText::subTitle, lang));
    QStringList names;
    // Names are added in the order of languages(), because the handler below uses the chosen row
    // as an index into that same list to find the key.
    for (const settings_rules::Language &language : settings_rules::languages())
        names << language.name;
    m_languages = new SettingsChoiceList(
        names, true,
        [controller](int index) {
            controller->add(ApplicationSettingsUpdateLangEvent{settings_rules::languages().at(std::size_t(index)).key});
        },
        lang);
    m_languages->setObjectName(QStringLiteral("languages"));
    langColumn->addWidget(m_languages, 0, Qt::AlignLeft);
    m_page->addSection(lang);

    // Subscribed last, since render uses both controls without checking them.
    bindView(this, controller, [this](const ApplicationSettingsState &state) { render(state); });
}

ApplicationSettingsView::~ApplicationSettingsView() = default;

// Reverses the mapping of the choice handler: the stored language key is turned back into a row
// number.
void ApplicationSettingsView::render(const ApplicationSettingsState &state)
{
    m_alwaysOnTop->showChecked(state.alwaysOnTop);
    m_languages->select(settings_rules::languageIndex(state.lang));
}

} // namespace merrow
