// The directory pages with large data: a contact book of 2,000 employees in 50 departments and a
// call history of 1,000 own and 1,000 missed calls, served by the fake service on 127.0.0.1 and
// read through the real repositories and controllers. Measured on the offscreen platform:
// - data to first paint: the page made with the data already in the repository's cache, until its
//   list is first painted;
// - per keystroke of search: one key typed into the contact book's search field (alternately a
//   letter and backspace), until the list is painted again (goal: under 16 ms, a frame at 60 Hz).
// The figures are printed at the end as well as in the benchmark table.
#include "bloc/call_history/call_history_bloc.h"
#include "bloc/contact_book/contact_book_bloc.h"
#include "data_providers/api_data_providers/call_history_data_provider.h"
#include "data_providers/api_data_providers/departments_data_provider.h"
#include "data_providers/api_data_providers/employees_api_data_provider.h"
#include "data_providers/api_data_providers/mini_crm_api_data_provider.h"
#include "data_providers/store_data_providers/local_storages/preferences_local_storage.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "platform/connectivity_monitor.h"
#include "repositories/call_history_repository.h"
#include "repositories/connectivity_repository.h"
#include "repositories/contact_book_repository.h"
#include "repositories/user_repository.h"
#include "support/api_test_support.h"
#include "support/directory_fixture.h"
#include "support/fake_call_history.h"
#include "support/fake_sign_in.h"
#include "support/fake_system.h"
#include "support/test_tls.h"
#include "support/virtual_time.h"
#include "ui/notifications/snack_bar.h"
#include "ui/widgets/row_list.h"
#include "views/call_history/call_history_view.h"
#include "views/contact_book/contact_book_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

using namespace merrow;
using namespace merrow::test;

namespace {

// Times how fast the contact book and call history pages show large lists. A single Directory
// holds the scripted service, the repositories and a visible window; main builds it, fills the
// caches through warmUp and only then publishes it through the global pointer that the benchmarks
// read. Each benchmark puts a real view into that window and spins the event loop until a
// PaintCounter on the list's viewport sees a paint. The means collect in a shared map, which main
// prints after the run.
constexpr int kEmployees = 2000;
constexpr int kDepartments = 50;
constexpr int kHistoryRows = 1000;

FakeJson bigEmployees()
{
    FakeJson employees = FakeJson::object();
    for (int i = 0; i < kEmployees; ++i) {
        const std::string extension = std::to_string(1000 + i);
        // Employee 98, for example, gets staff id 50098, extension 1098, Surname1 and department
        // 48. Status is false for each third employee, starting with 0, which makes 667 of the
        // 2,000. Each department receives 40 people.
        employees[std::to_string(i)] = {
            {"staffId", std::to_string(50000 + i)},
            {"status", i % 3 != 0},
            {"fio", "Employee " + std::to_string(i) + " Surname" + std::to_string(i % 97)},
            {"email", "employee" + std::to_string(i) + "@alpha.example.com"},
            {"veskId", nullptr},
            {"extensionNumber", extension},
            {"directions",
             {{"main", FakeJson::array({{{"type", "sip"}, {"direction", extension}}})}, {"additional", FakeJson::array()}}},
            {"departments", FakeJson::array({std::to_string(i % kDepartments)})}};
    }
    return employees;
}

FakeJson bigDepartments()
{
    // The ids run from 0 to 49 and must cover the i % kDepartments values that bigEmployees
    // writes, or employees would point to departments that do not exist.
    FakeJson departments = FakeJson::array();
    for (int i = 0; i < kDepartments; ++i)
        departments.push_back({{"id", std::to_string(i)},
                               {"name", "Department " + std::to_string(i)},
                               {"project_id", "101"},
                               {"extension_number", std::to_string(300 + i)}});
    return departments;
}

// The fake service, a signed-in manager of project 101 and the repositories, on virtual time (the
// caches never expire while it runs).
struct Directory {
    Directory()
    {
        // The members are built before this body runs, so the repositories already exist here. The
        // replies have to be scripted before warmUp starts the first reads.
        trustTestCa();
        fake.onRpc(QStringLiteral("getProjectStaffList"), FakeReply::result(bigEmployees()),
                   QStringLiteral("/qel-api-v3"));
        fake.onRpc(QStringLiteral("getDepartments"), FakeReply::result(bigDepartments()),
                   QStringLiteral("/qel-api-v3"));
        FakeCallHistory history;
        history.now = clock.now();
        // Rows that FakeCallHistory may bring along are dropped, because the call history
        // benchmark accepts exactly kHistoryRows own calls.
        history.myCalls.clear();
        history.missedCalls.clear();
        for (int i = 0; i < kHistoryRows; ++i) {
            const std::string number = "+3804412" + std::to_string(10000 + i);
            // The remainders mix the kinds of row. Call 5 has a client id, was answered, lasted 5
            // and is named "Client 5"; call 8 has an empty client id and name and the disposition
            // "NO ANSWER".
            history.myCalls.push_back({i * 60,
                                       {{"client_id", i % 2 ? "GA1.2.1" : ""},
                                        {"caller", "201"},
                                        {"dst", number},
                                        {"disposition", i % 4 ? "ANSWERED" : "NO ANSWER"},
                                        {"billsec", i % 300},
                                        {"call_type", "out"},
                                        {"client_name", i % 5 ? "" : "Client " + std::to_string(i)},
                                        {"qndrv_contact_id", nullptr}}});
            // The missed call with the same index reuses the number, here as the client, with 201
            // as the destination. Own calls have it the other way round, with 201 as the caller.
            history.missedCalls.push_back({i * 60,
                                           {{"client_id", ""},
                                            {"client", number},
                                            {"dst", "201"},
                                            {"call_type", "in"},
                                            {"disposition", "NO ANSWER"},
                                            {"scheme_name", "Sales line"},
                                            {"client_name", nullptr}}});
        }
        scriptCallHistory(fake, history);

        // The user and settings providers both work on this store, so it is initialised before
        // anything is written through them.
        store.init();
        users.setUser(directoryTestUser(manager));
        Settings stored = Settings::defaultState();
        stored.callHistorySettings.periodInDays = QStringLiteral("30");
        // The limit is stored as text and matches the scripted row count. A smaller one could cut
        // the list short and fail the row check in the benchmark.
        stored.callHistorySettings.callsLimit = QString::number(kHistoryRows);
        settings.setSettings(stored);
        window.resize(400, 710);
        // A layout constructed with a widget installs itself there and belongs to it. The
        // benchmarks reach it through window.layout().
        new QVBoxLayout(&window);
        SnackBarHost::install(&window, timers);
        // A hidden window gets no paint events, so it has to be visible before a benchmark waits
        // for one.
        window.show();
    }
    template <class T>
    std::unique_ptr<T> provider()
    {
        // Each provider gets an ApiClient of its own, while the virtual timers and the service
        // address are shared.
        return std::make_unique<T>(std::make_unique<ApiClient>(testClientConfig(&timers)), fake.baseUrl());
    }
    // Fills the caches: the pages measured then find their data at once.
    bool warmUp()
    {
        bool book = false;
        bool calls = false;
        // Both reads are started before the loop, so they proceed side by side and share one 30
        // second limit.
        auto readBook = contactBook.getCachedContactBookData();
        auto readCalls = callHistory.getCachedCallHistoryList();
        QElapsedTimer guard;
        // This guard counts real time. The virtual clock is not advanced here and could not end
        // the wait.
        guard.start();
        while ((!readBook.isReady() || !readCalls.isReady()) && guard.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        book = readBook.isReady();
        calls = readCalls.isReady();
        return book && calls;
    }

    // Members are initialised in the order of declaration, and later ones use earlier ones: timers
    // needs clock, store needs dir and timers, and the repositories call fake.baseUrl() and hold
    // the providers. Moving a member up can make it use one that is not built yet. Destruction
    // runs in reverse, so the window goes before the repositories its views may use.
    FakeService fake;
    FakeManager manager;
    VirtualClock clock;
    VirtualTimers timers{clock};
    QTemporaryDir dir;
    PreferencesLocalStorage store{dir.filePath(QStringLiteral("store.json")), timers};
    SettingsDataProvider settings{store};
    UserDataProvider users{store};
    UserRepository userRepository{users};
    ContactBookRepository contactBook{users,
                                      provider<EmployeesAPIDataProvider>(),
                                      provider<DepartmentsDataProvider>(),
                                      std::make_unique<MiniCrmAPIDataProvider>(
                                          std::make_unique<ApiClient>(testClientConfig(&timers)), fake.baseUrl(),
                                          DateEnv{&clock, QTimeZone::systemTimeZone()}),
                                      settings,
                                      timers.source()};
    CallHistoryRepository callHistory{
        users, settings,
        std::make_unique<CallHistoryDataProvider>(std::make_unique<ApiClient>(testClientConfig(&timers)), fake.baseUrl(),
                                                  DateEnv{&clock, QTimeZone::systemTimeZone()}),
        timers.source()};
    ConnectivityMonitor monitor{std::make_unique<FakeProbe>(), timers.source(), Millis(10'000), false};
    ConnectivityRepository connectivity{monitor};
    QWidget window;
};

// Benchmark functions receive only their State, so the environment reaches them through this
// pointer. It is valid only between the assignment and the reset in main.
Directory *directory = nullptr;
std::map<std::string, double> figures; // name -> mean milliseconds

// Counts paints of one widget.
class PaintCounter : public QObject {
public:
    // The target must be the widget that is really drawn on, which for a list is its viewport.
    explicit PaintCounter(QWidget *target) { target->installEventFilter(this); }
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Runs the event loop until `counter` has seen a paint (at most 5 s).
bool untilPainted(PaintCounter &counter, int before)
{
    QElapsedTimer guard;
    guard.start();
    // The count is compared with one taken earlier, not with zero: with `before` at 3, the fourth
    // paint ends the wait. Callers read the count before they trigger the change, so a paint that
    // happens at once is still noticed.
    while (counter.paints == before && guard.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return counter.paints > before;
}

void record(const char *name, benchmark::State &state, double totalMs)
{
    // A total of 240 ms over 20 iterations is kept as 12 ms. A repeated run under the same name
    // replaces the earlier figure.
    figures[name] = totalMs / double(state.iterations());
    state.counters["ms"] = figures[name];
}

ContactBookView *newContactBook()
{
    // The view starts without a parent. The caller puts it into the window's layout and deletes it
    // when done.
    auto *view = new ContactBookView(
        BlocHandle<ContactBookBloc>(new ContactBookBloc(
            {directory->contactBook, directory->userRepository, directory->connectivity}, directory->timers.source())),
        ContactBookViewActions{});
    return view;
}

void BM_ContactBook2000DataToFirstPaint(benchmark::State &state)
{
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        ContactBookView *view = newContactBook();
        // The counter is attached before the view enters the visible window, so the first paint
        // cannot slip by.
        PaintCounter counter(view->employeesList()->viewport());
        directory->window.layout()->addWidget(view);
        // A paint alone is not enough: a list painted while still empty ends the wait too, and
        // must fail the run instead of passing as a fast result.
        if (!untilPainted(counter, 0) || view->employeesList()->count() == 0)
            state.SkipWithError("the employees were never painted");
        total += double(timer.nsecsElapsed()) / 1e6;
        // Tearing the page down is not part of the figure; `total` has already been taken, and the
        // pause keeps it out of the benchmark table as well.
        state.PauseTiming();
        delete view;
        // Objects that asked for deleteLater() are destroyed now, so their cleanup does not land
        // in the next timed iteration.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    record("contact book, 2,000 employees: data to first paint", state, total);
}
BENCHMARK(BM_ContactBook2000DataToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ContactBook2000SearchKeystroke(benchmark::State &state)
{
    ContactBookView *view = newContactBook();
    directory->window.layout()->addWidget(view);
    PaintCounter counter(view->employeesList()->viewport());
    untilPainted(counter, 0);
    view->onlineBox()->click(); // every employee listed
    // The repaint after the click is awaited here, otherwise it could be mistaken for the answer
    // to the first key.
    untilPainted(counter, counter.paints);
    double total = 0;
    bool typed = false;
    for (auto _ : state) {
        const int before = counter.paints;
        QElapsedTimer timer;
        timer.start();
        // Odd iterations type the 7 and even ones remove it, so the 100 iterations hold 50 of each
        // and the mean covers both narrowing and widening the list.
        QTest::keyClick(view->employeesSearch(), typed ? Qt::Key_Backspace : Qt::Key_7); // "7" lists about a third
        typed = !typed;
        if (!untilPainted(counter, before))
            state.SkipWithError("the list was not painted again");
        total += double(timer.nsecsElapsed()) / 1e6;
    }
    record("contact book, 2,000 employees: one keystroke of search", state, total);
    delete view;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_ContactBook2000SearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_CallHistory1000DataToFirstPaint(benchmark::State &state)
{
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto *view = new CallHistoryView(
            BlocHandle<CallHistoryBloc>(new CallHistoryBloc(directory->callHistory, directory->connectivity,
                                                            directory->timers.source())),
            DirectoryRowActions{}, DateEnv{&directory->clock, QTimeZone::systemTimeZone()});
        PaintCounter counter(view->myCallsList()->viewport());
        directory->window.layout()->addWidget(view);
        // Only the own calls are watched and counted; the list has to hold all 1,000 rows at its
        // first paint.
        if (!untilPainted(counter, 0) || view->myCallsList()->count() != kHistoryRows)
            state.SkipWithError("the history was never painted");
        total += double(timer.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        delete view;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    record("call history, 1,000 + 1,000 rows: data to first paint", state, total);
}
BENCHMARK(BM_CallHistory1000DataToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    // A platform chosen in the environment is kept, so the pages can also be timed on a real
    // screen. The choice must stand before QApplication is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    // Directory contains a QWidget, so it must come after QApplication and, as a later local, is
    // destroyed before it.
    Directory env;
    directory = &env;
    if (!env.warmUp()) {
        std::fprintf(stderr, "the fake service did not answer\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nDirectory pages (mean per iteration):\n");
    // The map is sorted by name, so the lines come out alphabetically, and only for benchmarks
    // that recorded a figure.
    for (const auto &[name, ms] : figures)
        std::printf("  %-58s %8.2f ms\n", name.c_str(), ms);
    directory = nullptr;
    return 0;
}
