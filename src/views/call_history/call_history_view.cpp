/*
 * Shows the loaded call history as two tabs of rows and turns taps and menu choices into calls.
 * The constructor builds the pages, binds render() to the controller and only then asks it to
 * load; later states choose between the loading, error and content pages. renderLoaded() fills
 * both lists and keeps the same history in m_shown, because the lists report only a row number,
 * which the tap and menu methods look up there. Both ways of calling end in callBack(), which
 * places the call and may open the call screen.
 */
#include "views/call_history/call_history_view.h"

#include "bloc/call_history/call_history_rules.h"
#include "core/translations.h"
#include "models/helpers/str_helper.h"
#include "ui/styles.h"
#include "ui/widgets/page_frames.h"
#include "ui/widgets/row_list.h"

#include <QEvent>
#include <QPointer>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace merrow {

namespace {

const QColor kFailedCall = QColor::fromRgba(0xFFEB5757);
const QColor kTitle = QColor::fromRgba(0xFF000000);

QString tabStyle()
{
    return QStringLiteral("QTabBar::tab { background: white; color: #979797; padding: 10px; border: none; "
                          "border-bottom: 2px solid #e0e0e0; font-size: 14px; } "
                          "QTabBar::tab:selected { color: #1d221d; border-bottom: 2px solid #4bae50; }");
}

} // namespace

CallHistoryView::CallHistoryView(BlocHandle<CallHistoryBloc> bloc, DirectoryRowActions actions, DateEnv dates,
                                 QWidget *parent)
    : QWidget(parent), m_bloc(std::move(bloc)), m_actions(std::move(actions)), m_dates(std::move(dates))
{
    setObjectName(QStringLiteral("CallHistoryView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_pages = new DirectoryStatePages([this] { m_bloc->add(CallHistoryLoadEvent{}); }, this);
    column->addWidget(m_pages);

    auto *tabs = new QWidget(m_pages);
    auto *tabsColumn = new QVBoxLayout(tabs);
    tabsColumn->setContentsMargins(0, 0, 0, 0);
    tabsColumn->setSpacing(0);
    m_tabBar = new QTabBar(tabs);
    m_tabBar->setObjectName(QStringLiteral("callHistoryTabs"));
    m_tabBar->setExpanding(true);
    m_tabBar->setDrawBase(false);
    m_tabBar->addTab(tr("My calls"));
    m_tabBar->addTab(tr("Missed calls"));
    m_tabBar->setStyleSheet(tabStyle());
    tabsColumn->addWidget(m_tabBar);
    m_tabPages = new QStackedWidget(tabs);
    tabsColumn->addWidget(m_tabPages, 1);
    // Tab and page are paired by index alone, so makeTab() must run in the order of the addTab()
    // calls: 0 for own calls, 1 for missed ones.
    connect(m_tabBar, &QTabBar::currentChanged, m_tabPages, &QStackedWidget::setCurrentIndex);

    // Builds one tab's stack and hands its parts back through the reference parameters. The list
    // is added first and the empty page second; renderLoaded() relies on these indexes 0 and 1.
    // The list gets no link launcher, as the rows here carry no links.
    const auto makeTab = [this](QStackedWidget *&stack, RowListView *&list, EmptyPage *&empty, const QString &text) {
        stack = new QStackedWidget(m_tabPages);
        list = new RowListView(nullptr, stack);
        empty = new EmptyPage(text, stack);
        stack->addWidget(list);
        stack->addWidget(empty);
        m_tabPages->addWidget(stack);
    };
    makeTab(m_myStack, m_myList, m_myEmpty, QStringLiteral("This call list is empty. Make or receive first call."));
    makeTab(m_missedStack, m_missedList, m_missedEmpty,
            QStringLiteral("There is no missed calls that require your attention. You’re working great."));
    m_myList->setObjectName(QStringLiteral("myCalls"));
    m_missedList->setObjectName(QStringLiteral("missedCalls"));
    connect(m_myList, &RowListView::rowClicked, this, &CallHistoryView::tapMyCall);
    connect(m_missedList, &RowListView::rowClicked, this, &CallHistoryView::tapMissedCall);
    connect(m_myList, &RowListView::menuRequested, this, [this](int row) { openMyCallMenu(row); });
    connect(m_missedList, &RowListView::menuRequested, this, [this](int row) { openMissedCallMenu(row); });
    m_pages->setContent(tabs);

    bindView(this, m_bloc.get(), [this](const CallHistoryState &state) { render(state); });
    // The message text goes through this separate listener, since showError() in render() is given
    // none.
    listenBloc(this, m_bloc.get(), [this](const CallHistoryState &state) {
        if (const auto *error = std::get_if<CallHistoryErrorState>(&state))
            m_pages->announceError(error->message);
    });
    m_bloc->add(CallHistoryLoadEvent{});
}

CallHistoryView::~CallHistoryView() = default;

EmptyPage *CallHistoryView::myCallsEmptyPage() const
{
    return m_myStack->currentWidget() == m_myEmpty ? m_myEmpty : nullptr;
}

EmptyPage *CallHistoryView::missedCallsEmptyPage() const
{
    return m_missedStack->currentWidget() == m_missedEmpty ? m_missedEmpty : nullptr;
}

void CallHistoryView::render(const CallHistoryState &state)
{
    if (std::holds_alternative<CallHistoryLoadingState>(state)) {
        m_pages->showLoading();
    } else if (std::holds_alternative<CallHistoryErrorState>(state)) {
        m_pages->showError();
    } else {
        // Filled before it is shown, so the content page does not appear with the previous rows.
        renderLoaded(std::get<CallHistoryLoadedState>(state).callHistory);
        m_pages->showContent();
    }
}

void CallHistoryView::renderLoaded(const CallHistory &history)
{
    // Must stay in step with the rows built below: row 2 of a list is looked up as element 2 of
    // the matching vector here.
    m_shown = history;
    const int iconSize = int(styles::getSizeIconSize(this));
    std::vector<ListRow> rows;
    rows.reserve(history.myCalls.size());
    for (const MyCall &call : history.myCalls) {
        ListRow row;
        row.picture = call_history_rules::directionPicture(call);
        // Qualified, because a plain tr() in this class finds the static member from Q_OBJECT and
        // not the namespace's function.
        row.pictureTooltip = merrow::tr(call.disposition);
        row.leadingSize = iconSize;
        row.title = call_history_rules::title(call);
        row.titleColor = call_history_rules::isTitleRed(call) ? kFailedCall : kTitle;
        row.detail = call.getDuration();
        row.trailing = call_history_rules::callTime(call, m_dates);
        rows.push_back(std::move(row));
    }
    m_myList->setRows(std::move(rows));
    m_myStack->setCurrentIndex(history.myCalls.empty() ? 1 : 0);

    const int schemeLength = styles::getEllipsisLength(this);
    // The vector was moved from, so clear() gives it a known empty state before it is used again.
    rows.clear();
    rows.reserve(history.missedCalls.size());
    for (const MissedCall &call : history.missedCalls) {
        ListRow row;
        row.picture = call_history_rules::directionPicture(call);
        row.pictureTooltip = merrow::tr(call.disposition);
        row.leadingSize = iconSize;
        row.title = call_history_rules::title(call);
        row.detail = StrHelper::ellipsis(schemeLength, call.schemeName);
        row.detailTooltip = call.schemeName;
        row.trailing = call_history_rules::callTime(call, m_dates);
        rows.push_back(std::move(row));
    }
    m_missedList->setRows(std::move(rows));
    m_missedStack->setCurrentIndex(history.missedCalls.empty() ? 1 : 0);
}

void CallHistoryView::callBack(const CallAbstract &call, const QString &clientId)
{
    const QString number = call.getCallerNumber();
    if (!m_actions.context.placeCall(this, number, clientId))
        return;
    // When canPop() is true, a page already lies above the first one, and no further call screen
    // is pushed.
    if (!m_actions.context.canPop() && m_actions.context.openCallView)
        m_actions.context.openCallView(number);
}

void CallHistoryView::tapMyCall(int row)
{
    if (row >= 0 && row < int(m_shown.myCalls.size()))
        callBack(m_shown.myCalls[std::size_t(row)], QString());
}

void CallHistoryView::tapMissedCall(int row)
{
    // A tap passes no client id, while the menu's call action passes the one stored with the call.
    if (row >= 0 && row < int(m_shown.missedCalls.size()))
        callBack(m_shown.missedCalls[std::size_t(row)], QString());
}

void CallHistoryView::openMenu(RowListView *list, int row, const CallAbstract &call)
{
    // The action keeps its own copy of the call and a guarded pointer to the page: a reload may
    // replace m_shown while the menu is open, and a destroyed page makes the action do nothing.
    DirectoryRowMenu menu{
        .number = call.getCallerNumber(),
        .clientId = call.clientId,
        .clearedNumber = call.getClearedPhoneNumber(),
        .infoAlwaysEnabled = false,
        .call = [self = QPointer<CallHistoryView>(this), call] {
            if (self)
                self->callBack(call, call.clientId);
        },
    };
    openDirectoryRowMenu(list->viewport(), list->geometryOf(row).menu, this, m_actions, menu);
}

void CallHistoryView::openMyCallMenu(int row)
{
    if (row >= 0 && row < int(m_shown.myCalls.size()))
        openMenu(m_myList, row, m_shown.myCalls[std::size_t(row)]);
}

void CallHistoryView::openMissedCallMenu(int row)
{
    if (row >= 0 && row < int(m_shown.missedCalls.size()))
        openMenu(m_missedList, row, m_shown.missedCalls[std::size_t(row)]);
}

void CallHistoryView::changeEvent(QEvent *event)
{
    // The event may arrive before the constructor has made the tab bar, hence the null check.
    if (event->type() == QEvent::LanguageChange && m_tabBar) {
        m_tabBar->setTabText(0, tr("My calls"));
        m_tabBar->setTabText(1, tr("Missed calls"));
        // The row tooltips were translated when the rows were built, so loaded rows are rebuilt in
        // the new language; the loading and error states show no rows.
        if (const auto *loaded = std::get_if<CallHistoryLoadedState>(&m_bloc->state()))
            renderLoaded(loaded->callHistory);
    }
    QWidget::changeEvent(event);
}

} // namespace merrow
