#pragma once

#include "bloc/bloc.h"
#include "bloc/contact_book/contact_book_bloc.h"
#include "views/call_view_context.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace merrow {

class EmptyPage;
class PopupMenu;
class RowListView;

// One colleague's contact page, as the contact book's "Info" opens it.
struct ContactPageArgs {
    contact_book::Employee employee;
    bool isMe = false; // the employee is the signed-in manager
    bool operator==(const ContactPageArgs &) const = default;
};

// The presence dot of an employee's avatar: green online, red offline.
QColor presenceColor(contact_book::EmployeeStatus status);

// What the contact book reaches outside its controller.
struct ContactBookViewActions {
    CallViewContext context; // the call controller its menus send to
    // The page: "Info" opens the contact page.
    std::function<void(const ContactPageArgs &)> openContactPage;
    // The call screen's sheet: with it, the menus offer "Transfer call" instead of "Info", and a
    // transfer or a department's call closes the sheet.
    std::function<void()> closeSheet;
    // Where snack bars of the sheet are shown (the page under it, which outlives the sheet).
    QPointer<QWidget> sheetOwner;
};

// The company's contact book in two tabs, "Employees" and "Departments", each with a search field
// (both show one search text), a count and rows with a call menu. It serves as the contact book
// page and, in the call screen's sheet, for new calls and transfers. It owns its controller.
class ContactBookView : public QWidget {
    Q_OBJECT
public:
    ContactBookView(BlocHandle<ContactBookBloc> bloc, ContactBookViewActions actions, QWidget *parent = nullptr);
    ~ContactBookView() override;

    ContactBookBloc &bloc() const { return *m_bloc; }
    bool inSheet() const { return bool(m_actions.closeSheet); }

    // The shown page: the loading view, the error page or the tabs.
    QWidget *currentPage() const;
    QWidget *tabsPage() const { return m_tabsPage; }
    QTabBar *tabBar() const { return m_tabBar; }
    QLineEdit *employeesSearch() const { return m_employeesSearch; }
    QLineEdit *departmentsSearch() const { return m_departmentsSearch; }
    QCheckBox *onlineBox() const { return m_online; }
    QToolButton *departmentFilterButton() const { return m_filterButton; }
    QLabel *employeesHeader() const { return m_employeesHeader; }
    QLabel *departmentsHeader() const { return m_departmentsHeader; }
    RowListView *employeesList() const { return m_employeesList; }
    RowListView *departmentsList() const { return m_departmentsList; }
    // The tab's empty page while it is shown, else null.
    EmptyPage *employeesEmptyPage() const;
    EmptyPage *departmentsEmptyPage() const;

    // The menus, as their buttons open them.
    PopupMenu *openEmployeeMenu(int row);
    PopupMenu *openDepartmentMenu(int row);
    PopupMenu *openDepartmentFilter();

protected:
    void changeEvent(QEvent *event) override;

private:
    QWidget *buildTabs();
    QWidget *buildEmployeesTab();
    QWidget *buildDepartmentsTab();
    QLineEdit *searchField(QWidget *parent);
    void render(const ContactBookState &state);
    void renderLoaded(const ContactBookLoadedState &state);
    void onError(const ContactBookState &state);
    void searchEdited(const QString &text);
    void call(const QString &number, bool closesSheet);
    void transfer(const QString &number);
    QWidget *snackBarContext();
    void retranslate();

    BlocHandle<ContactBookBloc> m_bloc;
    ContactBookViewActions m_actions;
    QString m_search; // the one search text of both fields
    bool m_shownLoaded = false;
    std::vector<contact_book::Employee> m_employees;     // as listed
    std::vector<contact_book::Department> m_departments; // as listed

    QStackedWidget *m_pages = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_error = nullptr;
    QWidget *m_tabsPage = nullptr;
    QTabBar *m_tabBar = nullptr;
    QStackedWidget *m_tabPages = nullptr;
    QStackedWidget *m_employeesStack = nullptr;
    QStackedWidget *m_departmentsStack = nullptr;
    EmptyPage *m_employeesEmpty = nullptr;
    EmptyPage *m_departmentsEmpty = nullptr;
    QLineEdit *m_employeesSearch = nullptr;
    QLineEdit *m_departmentsSearch = nullptr;
    QLabel *m_onlineLabel = nullptr;
    QCheckBox *m_online = nullptr;
    QToolButton *m_filterButton = nullptr;
    QLabel *m_employeesHeader = nullptr;
    QLabel *m_departmentsHeader = nullptr;
    RowListView *m_employeesList = nullptr;
    RowListView *m_departmentsList = nullptr;
};

} // namespace merrow
