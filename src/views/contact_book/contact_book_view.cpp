/*
 * Shows the contact book as one of three stacked pages (loading, error or tabs) and turns what the
 * user does into events for the controller. Each state reaches render(), which picks the page; for
 * a loaded state, renderLoaded() fills both lists and keeps copies of the listed employees and
 * departments. The row menus look up their entry in those copies by row number, so copies and rows
 * must be replaced together. Searching and filtering change nothing in the lists directly: they
 * add an event, and the next loaded state redraws. Whether closeSheet is set decides what the row
 * menus offer and what a call or transfer closes.
 */
#include "views/contact_book/contact_book_view.h"

#include "bloc/contact_book/contact_book_rules.h"
#include "bloc/voip/voip_bloc.h"
#include "core/translations.h"
#include "ui/indicators/loading_view.h"
#include "ui/notifications/snack_bar.h"
#include "ui/painting/app_icons.h"
#include "ui/painting/svg_picture.h"
#include "ui/styles.h"
#include "ui/widgets/page_frames.h"
#include "ui/widgets/popup_menu.h"
#include "ui/widgets/row_list.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace merrow {

namespace {

// The most characters that either search field takes.
constexpr int kSearchLimit = 70;
constexpr int kDepartmentSearchWidth = 260;
// Text colours of the department menu's "Transfer call". They only hint at readiness: the grey
// item can still be chosen, and transfer() then checks the call's state itself.
const QColor kTransferReady = QColor::fromRgba(0xFF1D221D);
const QColor kTransferNotReady = QColor::fromRgba(0xFF979797);

// The count line under a tab's filters; its margins come from a layout, so that a style sheet of
// the page it sits on (the call screen's) does not take them away.
QLabel *headerLabel(QWidget *parent, QVBoxLayout *column)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(16, 8, 16, 8);
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(styles::roboto(14, 500));
    row->addWidget(label);
    column->addLayout(row);
    return label;
}

// Returns the box to put into the tab's column and hands its layout back through the reference, so
// that the caller can add the search field and filters to it.
QWidget *filterRow(QWidget *parent, QHBoxLayout *&row)
{
    auto *box = new QWidget(parent);
    row = new QHBoxLayout(box);
    row->setContentsMargins(16, 8, 8, 0);
    row->setSpacing(8);
    return box;
}

} // namespace

// Every status other than online gets the red, so a new status would show as offline until it has
// a case here.
QColor presenceColor(contact_book::EmployeeStatus status)
{
    return status == contact_book::EmployeeStatus::online ? QColor::fromRgba(0xFF4BAE50)
                                                          : QColor::fromRgba(0xFFEB5757);
}

// The pages are built before the controller is bound, because render() switches between them and
// fills their widgets. The load event goes last, when both the drawing and the error listener are
// in place to see the states it leads to.
ContactBookView::ContactBookView(BlocHandle<ContactBookBloc> bloc, ContactBookViewActions actions, QWidget *parent)
    : QWidget(parent), m_bloc(std::move(bloc)), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("ContactBookView"));
    // A plain child widget paints no background of its own; without this fill, whatever lies
    // behind it, such as the page under the sheet, would show through.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages);
    m_loading = new LoadingView(m_pages);
    m_pages->addWidget(m_loading);
    // The error page gets the same load event as the first start, so a retry runs through the
    // usual states again.
    m_error = new ErrorPage([this] { m_bloc->add(ContactBookLoadEvent{}); }, m_pages);
    m_pages->addWidget(m_error);
    m_tabsPage = buildTabs();
    m_pages->addWidget(m_tabsPage);

    // Two separate subscriptions: render() draws the state, while onError() only adds a snack bar
    // on top when a load has failed.
    bindView(this, m_bloc.get(), [this](const ContactBookState &state) { render(state); });
    listenBloc(this, m_bloc.get(), [this](const ContactBookState &state) { onError(state); });
    m_bloc->add(ContactBookLoadEvent{});
}

ContactBookView::~ContactBookView() = default;

QWidget *ContactBookView::currentPage() const
{
    return m_pages->currentWidget();
}

// Builds the field for either tab. Both fields report to the same searchEdited(), which is how
// they come to share one text.
QLineEdit *ContactBookView::searchField(QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QStringLiteral("search"));
    field->setMaxLength(kSearchLimit);
    field->setClearButtonEnabled(true);
    field->setFont(styles::roboto(14));
    field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #c4c4c4; border-radius: 4px; padding: 6px 8px; "
                                        "background: white; } QLineEdit:focus { border: 1px solid #4bae50; }"));
    field->addAction(QIcon(renderPicture(AppIcons::icon(QStringLiteral("search")), QSize(18, 18), palette::grey)),
                     QLineEdit::LeadingPosition);
    // textEdited is emitted for the user's edits but not for setText(). With textChanged, each
    // copy of the text into the other field would come back as a new search event.
    connect(field, &QLineEdit::textEdited, this, [this](const QString &text) { searchEdited(text); });
    return field;
}

// Tabs and pages are matched by index alone: employees are 0 and departments 1 in both the bar and
// the stack, so their order must stay the same in the two.
QWidget *ContactBookView::buildTabs()
{
    auto *page = new QWidget(m_pages);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_tabBar = new QTabBar(page);
    m_tabBar->setObjectName(QStringLiteral("contactBookTabs"));
    m_tabBar->setExpanding(true);
    m_tabBar->setDrawBase(false);
    // The tabs start without text; retranslate() names them, here and after a change of language.
    m_tabBar->addTab(QString());
    m_tabBar->addTab(QString());
    m_tabBar->setStyleSheet(QStringLiteral(
        "QTabBar::tab { background: white; color: #979797; padding: 10px; border: none; "
        "border-bottom: 2px solid #e0e0e0; font-size: 14px; } "
        "QTabBar::tab:selected { color: #1d221d; border-bottom: 2px solid #4bae50; }"));
    column->addWidget(m_tabBar);
    m_tabPages = new QStackedWidget(page);
    m_tabPages->addWidget(buildEmployeesTab());
    m_tabPages->addWidget(buildDepartmentsTab());
    column->addWidget(m_tabPages, 1);
    connect(m_tabBar, &QTabBar::currentChanged, m_tabPages, &QStackedWidget::setCurrentIndex);
    // Must follow both tab builders, since it also sets texts on the search fields, the online
    // label and the filter button that they create.
    retranslate();
    return page;
}

// The stack holds the list at index 0 and the empty page at index 1; renderLoaded() chooses by
// these numbers, so the order of the two addWidget() calls matters.
QWidget *ContactBookView::buildEmployeesTab()
{
    m_employeesStack = new QStackedWidget(m_tabPages);
    auto *content = new QWidget(m_employeesStack);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QHBoxLayout *row = nullptr;
    column->addWidget(filterRow(content, row));
    m_employeesSearch = searchField(content);
    row->addWidget(m_employeesSearch);
    row->addStretch();
    m_onlineLabel = new QLabel(content);
    m_onlineLabel->setFont(styles::roboto(14));
    row->addWidget(m_onlineLabel);
    m_online = new QCheckBox(content);
    m_online->setObjectName(QStringLiteral("onlineFilter"));
    // clicked comes from the user only. renderLoaded() sets the box with setChecked(), which emits
    // toggled but not clicked, so drawing a state does not send a filter event back.
    connect(m_online, &QCheckBox::clicked, this,
            [this](bool checked) { m_bloc->add(ContactBookOnlineFilterEvent{checked}); });
    row->addWidget(m_online);
    m_filterButton = new QToolButton(content);
    m_filterButton->setObjectName(QStringLiteral("departmentFilter"));
    m_filterButton->setIcon(tintedIcon(QStringLiteral("filter_list"), palette::dark));
    m_filterButton->setIconSize(QSize(24, 24));
    m_filterButton->setAutoRaise(true);
    m_filterButton->setCursor(Qt::PointingHandCursor);
    connect(m_filterButton, &QToolButton::clicked, this, [this] { openDepartmentFilter(); });
    row->addWidget(m_filterButton);
    m_employeesHeader = headerLabel(content, column);
    m_employeesHeader->setObjectName(QStringLiteral("employeesHeader"));
    m_employeesList = new RowListView(nullptr, content);
    m_employeesList->setObjectName(QStringLiteral("employeesList"));
    // The index is a row of the list as last drawn and is valid for m_employees, which was filled
    // from the same state.
    connect(m_employeesList, &RowListView::menuRequested, this, [this](int index) { openEmployeeMenu(index); });
    column->addWidget(m_employeesList, 1);
    m_employeesStack->addWidget(content);
    m_employeesEmpty = new EmptyPage(QStringLiteral("This list of employees is empty. Add the employee to your "
                                                    "Quendrova project or contact the administrator."),
                                     m_employeesStack);
    m_employeesStack->addWidget(m_employeesEmpty);

    // The field takes 45 percent of the window's width, cut to whole pixels: a width of 810 gives
    // 364.5 and so 364. The rest of the row is left to the online box and the filter button.
    followWindowWidth(this, [this](double width) { m_employeesSearch->setFixedWidth(int(width * 0.45)); });
    return m_employeesStack;
}

// Same stack order as the employees tab: list at 0, empty page at 1. The search is the only filter
// here, so the field can keep a fixed width.
QWidget *ContactBookView::buildDepartmentsTab()
{
    m_departmentsStack = new QStackedWidget(m_tabPages);
    auto *content = new QWidget(m_departmentsStack);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QHBoxLayout *row = nullptr;
    column->addWidget(filterRow(content, row));
    m_departmentsSearch = searchField(content);
    m_departmentsSearch->setFixedWidth(kDepartmentSearchWidth);
    row->addWidget(m_departmentsSearch);
    row->addStretch();
    m_departmentsHeader = headerLabel(content, column);
    m_departmentsHeader->setObjectName(QStringLiteral("departmentsHeader"));
    m_departmentsList = new RowListView(nullptr, content);
    m_departmentsList->setObjectName(QStringLiteral("departmentsList"));
    connect(m_departmentsList, &RowListView::menuRequested, this, [this](int index) { openDepartmentMenu(index); });
    column->addWidget(m_departmentsList, 1);
    m_departmentsStack->addWidget(content);
    m_departmentsEmpty = new EmptyPage(QStringLiteral("This list of departments is empty. Add the department to your "
                                                      "Quendrova project or contact the administrator."),
                                       m_departmentsStack);
    m_departmentsStack->addWidget(m_departmentsEmpty);
    return m_departmentsStack;
}

EmptyPage *ContactBookView::employeesEmptyPage() const
{
    return m_employeesStack->currentWidget() == m_employeesEmpty ? m_employeesEmpty : nullptr;
}

EmptyPage *ContactBookView::departmentsEmptyPage() const
{
    return m_departmentsStack->currentWidget() == m_departmentsEmpty ? m_departmentsEmpty : nullptr;
}

// Leaving the loaded state clears m_shownLoaded, so that the next loaded state counts as a fresh
// book and brings its own search text. The last branch takes loaded as the one kind left; std::get
// would throw for another.
void ContactBookView::render(const ContactBookState &state)
{
    if (std::holds_alternative<ContactBookLoadingState>(state)) {
        m_shownLoaded = false;
        m_pages->setCurrentWidget(m_loading);
    } else if (std::holds_alternative<ContactBookErrorState>(state)) {
        m_shownLoaded = false;
        m_pages->setCurrentWidget(m_error);
    } else {
        const auto &loaded = std::get<ContactBookLoadedState>(state);
        if (!m_shownLoaded) {
            // A book shown afresh starts from its state's search; while it stays shown, the fields
            // keep what was typed (the controller follows them).
            m_search = loaded.search;
            m_shownLoaded = true;
        }
        // Filled before it is made current, so the tabs do not appear with the previous book's
        // rows.
        renderLoaded(loaded);
        m_pages->setCurrentWidget(m_tabsPage);
    }
}

// Redraws both tabs from one state, the hidden one too, so switching tabs needs no further work.
// It takes the search text from m_search and not from the state, because a state may answer an
// older event than the user's latest typing.
void ContactBookView::renderLoaded(const ContactBookLoadedState &state)
{
    // setText() moves the cursor to the end and drops the selection and undo history, so a field
    // that already shows the text is left alone while the user types in it.
    for (QLineEdit *field : {m_employeesSearch, m_departmentsSearch})
        if (field->text() != m_search)
            field->setText(m_search);
    m_online->setChecked(state.onlyOnline);

    // Kept as a copy in row order; openEmployeeMenu() finds the employee of row n at
    // m_employees[n].
    m_employees = state.listedEmployees();
    // The empty page stands for a book without employees, not for a search without hits. If a
    // search finds nobody, the tab keeps its list with "Employees : 0", and the field and filters
    // stay in reach to be changed; the empty page would hide them.
    const bool employeesEmpty = m_employees.empty() && state.hasNoFilter();
    m_employeesStack->setCurrentIndex(employeesEmpty ? 1 : 0);
    m_employeesHeader->setText(tr("Employees") + QStringLiteral(" : ") + QString::number(m_employees.size()));
    std::vector<ListRow> rows;
    rows.reserve(m_employees.size());
    for (const contact_book::Employee &employee : m_employees) {
        ListRow row;
        row.initials = employee.initials();
        row.presence = presenceColor(employee.status);
        row.title = employee.fio;
        row.detail = tr("Ext. number") + QStringLiteral(": ") + employee.extensionNumber;
        rows.push_back(std::move(row));
    }
    m_employeesList->setRows(std::move(rows));

    m_departments = state.listedDepartments();
    // The online box and department filter belong to the other tab, so only the search text is
    // asked here before the empty page is shown.
    const bool departmentsEmpty = m_departments.empty() && state.search.isEmpty();
    m_departmentsStack->setCurrentIndex(departmentsEmpty ? 1 : 0);
    m_departmentsHeader->setText(tr("Departments") + QStringLiteral(" : ") + QString::number(m_departments.size()));
    // rows was moved from above, which leaves its content unspecified; clear() makes it a known
    // empty vector again.
    rows.clear();
    rows.reserve(m_departments.size());
    for (const contact_book::Department &department : m_departments) {
        ListRow row;
        row.initials = department.initials();
        row.title = department.name;
        // Departments show the host as their second line, the same for each row, and set no
        // presence.
        row.detail = state.host;
        rows.push_back(std::move(row));
    }
    m_departmentsList->setRows(std::move(rows));
}

// Called for the states of the controller, of which only the error state has something to tell.
void ContactBookView::onError(const ContactBookState &state)
{
    const auto *error = std::get_if<ContactBookErrorState>(&state);
    if (!error)
        return;
    // Once the frame with the error page is drawn.
    QPointer<ContactBookView> self(this);
    // error points into the state, which is only borrowed for this call, so the message is copied
    // for the timer. With this as the timer's context, the callback is also dropped if the view
    // goes first.
    const QString message = error->message;
    QTimer::singleShot(0, this, [self, message] {
        if (self)
            new SnackBarAlert(self->snackBarContext(), message);
    });
}

// m_search is set before the event is added: renderLoaded() writes m_search into any field that
// differs, and would put the old text back if it ran with the old value. Typing "an" in one tab
// copies "an" to the other field, leaves the typed one untouched, then sends one event.
void ContactBookView::searchEdited(const QString &text)
{
    m_search = text;
    for (QLineEdit *field : {m_employeesSearch, m_departmentsSearch})
        if (field->text() != text)
            field->setText(text);
    m_bloc->add(ContactBookSearchEvent{text});
}

// The owner is held by a QPointer, which turns null when the widget is deleted; then, as on the
// page where none is set, the view itself is used.
QWidget *ContactBookView::snackBarContext()
{
    return m_actions.sheetOwner ? m_actions.sheetOwner.data() : this;
}

// When placeCall() reports false, the sheet stays open and the user can choose again. Department
// menus pass true for closesSheet and employee menus false. Closing is the last step, so nothing
// here uses the view after it.
void ContactBookView::call(const QString &number, bool closesSheet)
{
    if (!m_actions.context.placeCall(snackBarContext(), number))
        return;
    if (closesSheet && m_actions.closeSheet)
        m_actions.closeSheet();
}

// The state is asked at the moment of choosing, not when the menu opened, since the call may have
// ended or changed in between. Without a call controller, or when the rules name another action,
// nothing is sent and the sheet stays open.
void ContactBookView::transfer(const QString &number)
{
    VoIPBloc *voip = m_actions.context.voip;
    if (!voip || contact_book_rules::transferAction(voip->state()) != contact_book_rules::TransferAction::transfer)
        return;
    new SnackBarInfo(snackBarContext(), tr("Transfer to ") + number);
    voip->add(BlindTransferVoipEvent{number});
    if (m_actions.closeSheet) {
        // Once the menu has closed.
        const auto closeSheet = m_actions.closeSheet;
        // The timer holds its own copy of the callback, so the function being run does not live in
        // m_actions, which belongs to the view being closed.
        QTimer::singleShot(0, this, closeSheet);
    }
}

// Returns null when the book is not loaded or the row is out of range, for example when the list
// got shorter after the row was drawn.
PopupMenu *ContactBookView::openEmployeeMenu(int row)
{
    const auto *loaded = std::get_if<ContactBookLoadedState>(&m_bloc->state());
    if (!loaded || row < 0 || row >= int(m_employees.size()))
        return nullptr;
    // Copied, not referenced: the next loaded state replaces m_employees, possibly while the menu
    // is still open, and the items' callbacks need the employee they were opened for.
    const contact_book::Employee employee = m_employees[std::size_t(row)];
    const bool isMe = loaded->isMe(employee);
    // Which items are shown and which are enabled is decided by the rules from the employee,
    // whether it is the user, and the sheet; this method only turns the answer into items.
    const contact_book_rules::EmployeeMenu menu = contact_book_rules::employeeMenu(employee, isMe, inSheet());
    std::vector<PopupMenu::Item> items;
    // The key stays in English in every language, while the text is translated.
    items.push_back({.key = QStringLiteral("Call"),
                     .icon = AppIcons::icon(QStringLiteral("call")),
                     .text = tr("Call"),
                     .enabled = menu.call.enabled,
                     .onChosen = [this, number = employee.extensionNumber] { call(number, false); }});
    if (menu.info.shown)
        items.push_back({.key = QStringLiteral("Info"),
                         .icon = AppIcons::icon(QStringLiteral("info")),
                         .text = tr("Info"),
                         .enabled = menu.info.enabled,
                         .onChosen =
                             [this, employee, isMe] {
                                 if (m_actions.openContactPage)
                                     m_actions.openContactPage(ContactPageArgs{employee, isMe});
                             }});
    if (menu.transfer.shown)
        items.push_back({.key = QStringLiteral("Transfer call"),
                         .icon = AppIcons::icon(QStringLiteral("phone_forwarded")),
                         .text = tr("Transfer call"),
                         .enabled = menu.transfer.enabled,
                         .onChosen = [this, number = employee.extensionNumber] { transfer(number); }});
    return PopupMenu::open(m_employeesList->viewport(), std::move(items), m_employeesList->geometryOf(row).menu);
}

// m_departments starts empty and keeps the last loaded list, so the range check alone is enough to
// index it.
PopupMenu *ContactBookView::openDepartmentMenu(int row)
{
    if (row < 0 || row >= int(m_departments.size()))
        return nullptr;
    const QString number = m_departments[std::size_t(row)].extensionNumber;
    std::vector<PopupMenu::Item> items;
    items.push_back({.key = QStringLiteral("Call"),
                     .icon = AppIcons::icon(QStringLiteral("call")),
                     .text = tr("Call"),
                     .onChosen = [this, number] { call(number, true); }});
    if (inSheet()) {
        // No call controller counts as not ready.
        const bool ready = m_actions.context.voip && contact_book_rules::canTransfer(m_actions.context.voip->state());
        items.push_back({.key = QStringLiteral("Transfer call"),
                         .icon = AppIcons::icon(QStringLiteral("phone_forwarded")),
                         .text = tr("Transfer call"),
                         .textColor = ready ? kTransferReady : kTransferNotReady,
                         .onChosen = [this, number] { transfer(number); }});
    }
    return PopupMenu::open(m_departmentsList->viewport(), std::move(items), m_departmentsList->geometryOf(row).menu);
}

// Lists all departments of the book, not m_departments, so the search text does not shorten the
// choice. Returns null while no book is loaded.
PopupMenu *ContactBookView::openDepartmentFilter()
{
    const auto *loaded = std::get_if<ContactBookLoadedState>(&m_bloc->state());
    if (!loaded)
        return nullptr;
    std::vector<std::pair<QString, QString>> entries; // id, name
    for (const contact_book::Department &department : loaded->contactBook.getDepartment())
        entries.emplace_back(department.id, department.name);
    // A fixed id that stands beside the real department ids, so employees without a department can
    // be filtered by the same events.
    entries.emplace_back(contact_book::ContactBook::noDepartment, tr("No department"));
    std::vector<PopupMenu::Item> items;
    for (const auto &[id, name] : entries) {
        // The tick shows the filter as it was when the menu opened. Each toggle sends its own add
        // or remove event, so several departments can be combined.
        items.push_back({.key = id,
                         .text = name,
                         .checked = loaded->onlyDepartments.count(id) > 0,
                         .onToggled =
                             [this, id = id](bool checked) {
                                 if (checked)
                                     m_bloc->add(ContactBookAddDepartmentFilterEvent{id});
                                 else
                                     m_bloc->add(ContactBookRemoveDepartmentFilterEvent{id});
                             }});
    }
    return PopupMenu::open(m_filterButton, std::move(items));
}

// Sets only the texts that do not depend on a state; the counts and rows are translated in
// renderLoaded().
void ContactBookView::retranslate()
{
    m_tabBar->setTabText(0, tr("Employees"));
    m_tabBar->setTabText(1, tr("Departments"));
    m_onlineLabel->setText(tr("Online"));
    m_filterButton->setToolTip(tr("Departments"));
    for (QLineEdit *field : {m_employeesSearch, m_departmentsSearch})
        field->setPlaceholderText(tr("Search"));
}

void ContactBookView::changeEvent(QEvent *event)
{
    // m_tabBar is null until buildTabs() has run, and retranslate() needs its widgets.
    if (event->type() == QEvent::LanguageChange && m_tabBar) {
        retranslate();
        // The headers and the "Ext. number" lines are translated as they are built, so they have
        // to be built again. When loading or failed, the next loaded state does this.
        if (const auto *loaded = std::get_if<ContactBookLoadedState>(&m_bloc->state()))
            renderLoaded(*loaded);
    }
    QWidget::changeEvent(event);
}

} // namespace merrow
