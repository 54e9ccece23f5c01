/*
 * Builds the page that selects the call history's period in days and its limit on the number of
 * calls. Both lists work by position: a click turns the row into a value and sends it to the
 * controller, and the controller's state is turned back into a row to select.
 */
#include "views/settings/call_history_settings_view.h"

#include "bloc/settings/settings_rules.h"
#include "ui/widgets/tr_label.h"
#include "views/settings/settings_widgets.h"

#include <QVBoxLayout>

namespace merrow {

using namespace settings_rules;

CallHistorySettingsView::CallHistorySettingsView(BlocHandle<CallHistorySettingsBloc> bloc,
                                                 std::function<void()> returnButtonHandler, QWidget *parent)
    : QWidget(parent), m_bloc(std::move(bloc))
{
    setObjectName(routeName());
    CallHistorySettingsBloc *controller = m_bloc.get();
    m_page = SettingsPage::fill(this, QStringLiteral("Call history settings"), std::move(returnButtonHandler));

    QWidget *periods = settingsSection(QStringLiteral("periodsSection"));
    QVBoxLayout *column = sectionColumn(periods);
    column->addWidget(settingsLabel(QStringLiteral("Days period"), SettingsText::subTitle, periods));
    // The labels and the handler use the same periodInDaysChoices(), so row 0 stands for its first
    // value; a different order in either place would store the wrong period.
    m_periods = new SettingsChoiceList(
        periodInDaysChoices(), false,
        [controller](int index) {
            controller->add(CallHistorySettingsUpdatePeriodInDaysEvent{periodInDaysChoices().at(index)});
        },
        periods);
    m_periods->setObjectName(QStringLiteral("periodInDays"));
    column->addWidget(m_periods, 0, Qt::AlignLeft);
    column->addSpacing(8);
    column->addWidget(
        settingsLabel(QStringLiteral("Maximum number of calls per period"), SettingsText::subTitle, periods));
    // Follows the same rule with callsLimitChoices().
    m_limits = new SettingsChoiceList(
        callsLimitChoices(), false,
        [controller](int index) {
            controller->add(CallHistorySettingsUpdateCallsLimitEvent{callsLimitChoices().at(index)});
        },
        periods);
    m_limits->setObjectName(QStringLiteral("callsLimit"));
    column->addWidget(m_limits, 0, Qt::AlignLeft);
    m_page->addSection(periods);

    // Subscribed after both lists exist, because the handler uses them at once. It selects rows
    // from the state, so the controller has the last word on what is shown.
    bindView(this, controller, [this](const CallHistorySettingsState &state) {
        m_periods->select(choiceIndex(periodInDaysChoices(), state.periodInDays));
        m_limits->select(choiceIndex(callsLimitChoices(), state.callsLimit));
    });
}

CallHistorySettingsView::~CallHistorySettingsView() = default;

} // namespace merrow
