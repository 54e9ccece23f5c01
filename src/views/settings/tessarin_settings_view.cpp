/*
 * Builds the page for the visitor information's period, session limit and visible blocks, and ties
 * its controls to their controller. A user's choice becomes an event added to the controller, and
 * the state that comes back is written into the controls by the callback given to bindView(). That
 * write uses the silent setters, so it does not raise new events.
 */
#include "views/settings/tessarin_settings_view.h"

#include "bloc/settings/settings_rules.h"
#include "ui/widgets/tr_label.h"
#include "views/settings/settings_widgets.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace merrow {

using namespace settings_rules;

namespace {

// A label over its list, as one half of the periods row.
QWidget *labelledList(const QString &english, SettingsChoiceList *list)
{
    // The half has an empty object name, as it only groups the label and its list.
    QWidget *half = settingsSection(QString());
    QVBoxLayout *column = sectionColumn(half);
    column->addWidget(settingsLabel(english, SettingsText::subTitle, half));
    // The list is made without a parent, so it joins the half here, which then owns it.
    list->setParent(half);
    column->addWidget(list, 0, Qt::AlignLeft);
    return half;
}

} // namespace

TessarinSettingsView::TessarinSettingsView(BlocHandle<TessarinSettingsBloc> bloc,
                                           std::function<void()> returnButtonHandler, QWidget *parent)
    : QWidget(parent), m_bloc(std::move(bloc))
{
    setObjectName(routeName());
    // The parameter has been moved from, so the pointer is taken from the member. The callbacks
    // below capture it, which ties them to the controller held by this view.
    TessarinSettingsBloc *controller = m_bloc.get();
    m_page = SettingsPage::fill(this, QStringLiteral("Tessarin settings"), std::move(returnButtonHandler));

    auto *periods = new QWidget;
    periods->setObjectName(QStringLiteral("periodsSection"));
    auto *row = new QHBoxLayout(periods);
    row->setContentsMargins(0, 0, 0, 0);
    // The list reports only an index, and the callback looks it up in the same choices that filled
    // the list. The two must keep the same order, or a click would send another entry's value.
    m_periods = new SettingsChoiceList(periodInDaysChoices(), false, [controller](int index) {
        controller->add(TessarinSettingsUpdatePeriodInDaysEvent{periodInDaysChoices().at(index)});
    });
    m_periods->setObjectName(QStringLiteral("periodInDays"));
    m_sessions = new SettingsChoiceList(sessionsLimitChoices(), false, [controller](int index) {
        controller->add(TessarinSettingsUpdateSessionsLimitEvent{sessionsLimitChoices().at(index)});
    });
    m_sessions->setObjectName(QStringLiteral("sessionsLimit"));
    // Equal stretch factors of 1 share the row's spare width evenly between the two halves.
    row->addWidget(labelledList(QStringLiteral("Term in days"), m_periods), 1);
    row->addWidget(labelledList(QStringLiteral("Sessions per period"), m_sessions), 1);
    m_page->addSection(periods);

    QWidget *flags = settingsSection(QStringLiteral("flagsSection"));
    QVBoxLayout *column = sectionColumn(flags);
    column->addWidget(settingsLabel(QStringLiteral("Information to be displayed in Quendrova Tessarin"),
                                    SettingsText::subTitle, flags));
    // The callback passes on the new check state as it is, and the controller's next state decides
    // what the box shows.
    m_generalInfo = new SettingsCheckBox(
        QStringLiteral("Section \"Summary\""),
        [controller](bool on) { controller->add(TessarinSettingsUpdateGeneralInfoLimitEvent{on}); }, flags);
    m_generalInfo->setObjectName(QStringLiteral("enabledGeneralInfo"));
    m_allSessions = new SettingsCheckBox(
        QStringLiteral("All sessions for period"),
        [controller](bool on) { controller->add(TessarinSettingsUpdateAllSessionsForPeriodEvent{on}); }, flags);
    m_allSessions->setObjectName(QStringLiteral("enabledAllSessionsForPeriod"));
    m_topPages = new SettingsCheckBox(
        QStringLiteral("Top 5 pages for period"),
        [controller](bool on) { controller->add(TessarinSettingsUpdateTopPagesForPeriodEvent{on}); }, flags);
    m_topPages->setObjectName(QStringLiteral("enabledTopPagesForPeriod"));
    column->addWidget(m_generalInfo);
    column->addWidget(m_allSessions);
    column->addWidget(m_topPages);
    m_page->addSection(flags);

    // Binding comes last because the callback uses the lists and boxes made above. The stored
    // values are turned back into positions for the lists; a position outside a list, such as -1,
    // shows no selection.
    bindView(this, controller, [this](const TessarinSettingsState &state) {
        m_periods->select(choiceIndex(periodInDaysChoices(), state.periodInDays));
        m_sessions->select(choiceIndex(sessionsLimitChoices(), state.sessionsLimit));
        m_generalInfo->showChecked(state.enabledGeneralInfo);
        m_allSessions->showChecked(state.enabledAllSessionsForPeriod);
        m_topPages->showChecked(state.enabledTopPagesForPeriod);
    });
}

TessarinSettingsView::~TessarinSettingsView() = default;

} // namespace merrow
