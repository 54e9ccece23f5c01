#pragma once

#include "bloc/bloc.h"
#include "bloc/call_history/call_history_bloc.h"
#include "models/helpers/date_helper.h"
#include "views/directory/directory_page_parts.h"

#include <QWidget>

class QStackedWidget;
class QTabBar;

namespace merrow {

class DirectoryStatePages;
class EmptyPage;
class PopupMenu;
class RowListView;

// The call history page: "My calls" and "Missed calls", each a list of calls with their direction,
// the other party, the time and (own calls) the talk time. A tap calls back; each row's menu calls,
// opens the SMS chat or the caller information, or copies the number. It owns its controller.
class CallHistoryView : public QWidget {
    Q_OBJECT
public:
    CallHistoryView(BlocHandle<CallHistoryBloc> bloc, DirectoryRowActions actions, DateEnv dates,
                    QWidget *parent = nullptr);
    ~CallHistoryView() override;

    CallHistoryBloc &bloc() const { return *m_bloc; }
    DirectoryStatePages *pages() const { return m_pages; }
    QTabBar *tabBar() const { return m_tabBar; }
    RowListView *myCallsList() const { return m_myList; }
    RowListView *missedCallsList() const { return m_missedList; }
    // The tab's empty page while it is shown, else null.
    EmptyPage *myCallsEmptyPage() const;
    EmptyPage *missedCallsEmptyPage() const;

    // What a tap on a row and its menu do (the lists call these).
    void tapMyCall(int row);
    void tapMissedCall(int row);
    void openMyCallMenu(int row);
    void openMissedCallMenu(int row);

protected:
    void changeEvent(QEvent *event) override;

private:
    void render(const CallHistoryState &state);
    void renderLoaded(const CallHistory &history);
    void callBack(const CallAbstract &call, const QString &clientId);
    void openMenu(RowListView *list, int row, const CallAbstract &call);

    BlocHandle<CallHistoryBloc> m_bloc;
    DirectoryRowActions m_actions;
    DateEnv m_dates;
    CallHistory m_shown;
    DirectoryStatePages *m_pages = nullptr;
    QTabBar *m_tabBar = nullptr;
    QStackedWidget *m_tabPages = nullptr;
    QStackedWidget *m_myStack = nullptr;
    QStackedWidget *m_missedStack = nullptr;
    EmptyPage *m_myEmpty = nullptr;
    EmptyPage *m_missedEmpty = nullptr;
    RowListView *m_myList = nullptr;
    RowListView *m_missedList = nullptr;
};

} // namespace merrow
