// The contact book's load: departments, employees, then the mini CRM's first page, strictly in
// turn; its failure rules; the 5 s cache; nothing personal in the log.
#include "data_providers/api_data_providers/departments_data_provider.h"
#include "data_providers/api_data_providers/employees_api_data_provider.h"
#include "data_providers/api_data_providers/mini_crm_api_data_provider.h"
#include "repositories/contact_book_repository.h"
#include "support/directory_fixture.h"
#include "support/fake_contact_book.h"

using namespace merrow;
using namespace merrow::contact_book;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

Json crmClientJson()
{
    // The outermost braces around the contactDirections value make an array holding one object.
    // With one level less, nlohmann JSON would build a plain object from the same pairs.
    return Json{{"@id", "/api/contacts/7"},
                {"@type", "Contact"},
                {"id", 7},
                {"projectId", 101},
                {"fullName", "Olena Kovalenko"},
                {"googleClientId", "GA1.2.111.222"},
                {"deleted", false},
                {"contactDirections",
                 {{{"@type", "ContactDirection"},
                   {"contact", "/api/contacts/7"},
                   {"@id", "/api/contact_directions/70"},
                   {"id", 70},
                   {"type", "phone"},
                   {"name", "work"},
                   {"value", "+380441234567"},
                   {"deleted", false}}}},
                {"organizations", Json::array()}};
}

// Adds the mini-CRM to the scripted contact book and stores what a login needs, so a load can run
// to its end without more setup. Users, settings, timers and the fake service are shared with the
// repositories a test creates, which lets a test change them between two reads.
class ContactBookRepositoryTest : public DirectoryFixture {
protected:
    ContactBookRepositoryTest()
    {
        scriptContactBook(fake, book);
        scriptMiniCrm();
        // The mini-CRM login rebuilds the user from its account in the stored settings.
        Settings stored = *settings.getSettings();
        // `stored` is a copy, and the accounts are appended to whatever it already holds. Nothing
        // reaches the repository under test until setSettings puts the copy back.
        for (const Json &json : manager.accountsJson())
            stored.accountsSettings.accounts.push_back(Account::fromJson(json));
        settings.setSettings(stored);
    }

    // The login hands out "crm-token-1" while storeValidAccess() stores "crm-token-0", so the
    // Authorization header of the contacts request tells which access was used. FailureRules calls
    // this again for each case to undo the replies replaced by the case before.
    void scriptMiniCrm()
    {
        fake.onRest("POST", "/mini-crm/api/login", FakeReply::json(Json{{"token", "crm-token-1"}}));
        fake.onRest("GET", "/mini-crm/api/contacts",
                    FakeReply::json(Json{{"hydra:totalItems", 1},
                                         {"hydra:member", Json::array({crmClientJson()})},
                                         {"hydra:view", {{"@id", "/api/contacts?page=1"}}}}));
    }

    // A stored access with an hour left: a load sends no login.
    void storeValidAccess()
    {
        User user = *users.getUser();
        // The expiry is counted from `clock`, the same clock that newRepository() passes to the
        // mini-CRM provider, so the hour does not depend on how long the test runs.
        user.miniCrmAccess = MiniCrmAccess::issued(QStringLiteral("crm-token-0"), clock.now());
        users.setUser(user);
    }

    // The repository owns its three providers but works on the fixture's users and settings, so a
    // renewed access can be read back through `users`. Its timers come from `timers`, which lets a
    // test pass the five seconds with advance() and not by waiting. A new repository has no cached
    // book.
    std::unique_ptr<ContactBookRepository> newRepository()
    {
        return std::make_unique<ContactBookRepository>(
            users, newProvider<EmployeesAPIDataProvider>(), newProvider<DepartmentsDataProvider>(),
            newProvider<MiniCrmAPIDataProvider>(DateEnv{&clock, QTimeZone::systemTimeZone()}), settings,
            timers.source());
    }

    // RPC calls share one path, so they are named by their method; a REST request has no method
    // name and is given as verb and path, for example "POST /mini-crm/api/login". The list keeps
    // the order of sending, which is what the tests compare.
    QStringList requestNames() const
    {
        QStringList names;
        for (const FakeRequest &request : fake.requests())
            names << (request.rpcMethod.isEmpty() ? QString::fromLatin1(request.verb) + ' ' + request.path
                                                  : request.rpcMethod);
        return names;
    }

    FakeContactBook book;
};

TEST_F(ContactBookRepositoryTest, LoadsDepartmentsThenEmployeesThenTheCrmPage)
{
    // The capture has to exist before the load starts, or the first labels would be missing from
    // it.
    LogCapture logs;
    auto repository = newRepository();
    const ContactBook loaded = startTask(repository->getContactBookData()).get();
    EXPECT_EQ(requestNames(),
              QStringList(
                  {"getDepartments", "getProjectStaffList", "POST /mini-crm/api/login", "GET /mini-crm/api/contacts"}));
    EXPECT_EQ(loaded.departments.size(), 2u);
    ASSERT_EQ(loaded.employees.size(), 4u);
    EXPECT_EQ(loaded.employees[0].extensionNumber, "201");
    ASSERT_EQ(loaded.clientsData.clients.size(), 1u);
    EXPECT_EQ(loaded.clientsData.clients[0].fullName, "Olena Kovalenko");
    EXPECT_EQ(loaded.clientsData.totalItems, 1);
    // requests()[3] is the contacts request. It carries the token that the login in requests()[2]
    // has just returned, so the renewal takes effect within the same load.
    EXPECT_EQ(fake.requests()[3].header("Authorization"), "Bearer crm-token-1");
    EXPECT_EQ(users.getUser()->miniCrmAccess->token, "crm-token-1") << "the renewal is stored for other pages";

    const QStringList labels = logs.lines().filter("ContactBookRepository:");
    // The fourth line is the one for _getClientsList. It has a space after the colon, unlike the
    // three checked by index, and is therefore matched by a filter of its own below.
    ASSERT_EQ(labels.size(), 4);
    EXPECT_TRUE(labels[0].contains("ContactBookRepository:getContactBookData"));
    EXPECT_TRUE(labels[1].contains("ContactBookRepository:_getDepartmentsList"));
    EXPECT_TRUE(labels[2].contains("ContactBookRepository:_getEmployeesList"));
    EXPECT_EQ(logs.lines().filter("ContactBookRepository: _getClientsList").size(), 1);
    for (const Employee &employee : loaded.employees) {
        EXPECT_TRUE(logs.lines().filter(employee.fio).isEmpty()) << employee.fio.toStdString();
        // An empty string is contained in each log line, so filtering by an empty email would
        // match them all; such employees are skipped.
        EXPECT_TRUE(employee.email.isEmpty() || logs.lines().filter(employee.email).isEmpty());
    }
}

TEST_F(ContactBookRepositoryTest, AValidAccessNeedsNoLogin)
{
    storeValidAccess();
    auto repository = newRepository();
    startTask(repository->getContactBookData()).get();
    EXPECT_EQ(requestNames(), QStringList({"getDepartments", "getProjectStaffList", "GET /mini-crm/api/contacts"}));
    // Without a login the contacts request moves from index 3 to index 2, and it must carry the
    // stored token, not the one a login would give.
    EXPECT_EQ(fake.requests()[2].header("Authorization"), "Bearer crm-token-0");
    EXPECT_EQ(fake.requests()[2].header("x-project-id"), "101");
}

// Departments and employees are the book: without either the load fails at once and what was read
// is dropped. The CRM page is shown nowhere: a failed renewal or contacts request leaves it empty.
TEST_F(ContactBookRepositoryTest, FailureRules)
{
    const struct {
        const char *name;
        // `script` runs after the good replies are in place and replaces just the one under test.
        // `requests` lists what is sent up to the point where the load stops, so it also proves
        // that nothing follows a fatal failure.
        std::function<void(FakeService &)> script;
        const char *failure; // nullptr: the book loads with an empty CRM page
        QStringList requests;
    } cases[] = {
        {"departments refused",
         [](FakeService &f) {
             f.onRpc("getDepartments", FakeReply::error(-32000, "Project is blocked"), "/qel-api-v3");
         },
         "Project is blocked",
         {"getDepartments"}},
        {"departments malformed",
         [](FakeService &f) { f.onRpc("getDepartments", FakeReply::result(Json::array({1})), "/qel-api-v3"); },
         "Unable to process the data",
         {"getDepartments"}},
        {"employees fail",
         [](FakeService &f) { f.onRpc("getProjectStaffList", FakeReply::httpStatus(500), "/qel-api-v3"); },
         "Internal Server Error",
         {"getDepartments", "getProjectStaffList"}},
        {"an employee with a capital in a direction type",
         [](FakeService &f) {
             // The lambda captures nothing, so it cannot reach the fixture's `book` and takes the
             // JSON from a book of its own.
             Json employees = FakeContactBook().employeesJson();
             employees["8"]["directions"]["main"][0]["type"] = "Phone";
             f.onRpc("getProjectStaffList", FakeReply::result(employees), "/qel-api-v3");
         },
         "Unable to process the data",
         {"getDepartments", "getProjectStaffList"}},
        {"mini-CRM login refused",
         [](FakeService &f) {
             f.onRest("POST", "/mini-crm/api/login", FakeReply::json(Json{{"message", "Invalid API token"}}, 401));
         },
         nullptr,
         {"getDepartments", "getProjectStaffList", "POST /mini-crm/api/login"}},
        {"mini-CRM contacts fail",
         [](FakeService &f) { f.onRest("GET", "/mini-crm/api/contacts", FakeReply::httpStatus(500)); },
         nullptr,
         {"getDepartments", "getProjectStaffList", "POST /mini-crm/api/login", "GET /mini-crm/api/contacts"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The good replies are scripted anew in each round; otherwise a failure set by an earlier
        // case would still be answered in this one.
        scriptContactBook(fake, book);
        scriptMiniCrm();
        c.script(fake);
        // Puts back a user without a usable mini-CRM access. A token stored by an earlier login
        // would spare this case the POST that its expected list contains.
        users.setUser(signedInUser());
        fake.clearRequests();
        auto repository = newRepository();
        auto probe = startTask(repository->getContactBookData());
        // Waits for the end without taking the result, so that success and failure can then be
        // examined in different ways.
        ASSERT_TRUE(settleUntil([&] { return probe.isDone(); }));
        if (c.failure) {
            EXPECT_EQ(failureMessage(probe), c.failure);
        } else {
            const ContactBook loaded = probe.result();
            EXPECT_EQ(loaded.employees.size(), 4u);
            EXPECT_EQ(loaded.departments.size(), 2u);
            // The whole value is compared with a default one, so the total must be reset as well
            // as the list of clients.
            EXPECT_EQ(loaded.clientsData, ClientsData{});
        }
        EXPECT_EQ(requestNames(), c.requests);
    }
}

TEST_F(ContactBookRepositoryTest, NoSignedInUserSendsNothing)
{
    users.clear();
    auto repository = newRepository();
    auto probe = startTask(repository->getCachedContactBookData());
    ASSERT_TRUE(probe.wait());
    // A missing user is an error and not an empty book, and it is noticed before the first request
    // goes out.
    EXPECT_TRUE(probe.error());
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(ContactBookRepositoryTest, CachedForFiveSecondsThenRefreshedInTheBackground)
{
    // With a valid access a load sends exactly three requests and no login. The count of 3 passed
    // below and mid(3) at the end rely on that.
    storeValidAccess();
    auto repository = newRepository();
    expectFiveSecondCache<ContactBook>(
        timers, fake,
        [&](std::function<void(const ContactBook &)> deferred) {
            return repository->getCachedContactBookData(std::move(deferred));
        },
        [&] {
            Json employees = book.employeesJson();
            // One changed status is enough to make the refreshed book differ from the cached one,
            // so the two can be told apart.
            employees["42"]["status"] = true; // Marek came online
            fake.onRpc("getProjectStaffList", FakeReply::result(employees), "/qel-api-v3");
        },
        3);
    EXPECT_EQ(requestNames().mid(3),
              QStringList({"getDepartments", "getProjectStaffList", "GET /mini-crm/api/contacts"}))
        << "the background load asks in the same order";
}

// The load renews the mini-CRM access first when less than one whole minute of it is left.
TEST_F(ContactBookRepositoryTest, TheCrmPageIsPrecededByALoginWhenTheAccessRunsOut)
{
    // The cases lie on both sides of the limit: 59 s holds no whole minute and needs a login, 61 s
    // holds one and does not, and -5 s is an access that has already run out.
    const struct {
        qint64 secondsLeft;
        bool login;
    } cases[] = {{59, true}, {61, false}, {-5, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.secondsLeft);
        User user = signedInUser();
        // The access is built field by field because issued() would give it a full hour. The
        // expiry is stored as text, so it has to be written in expiredFormat().
        user.miniCrmAccess = MiniCrmAccess{QStringLiteral("crm-token-0"),
                                           clock.now().addSecs(c.secondsLeft).toString(MiniCrmAccess::expiredFormat())};
        users.setUser(user);
        fake.clearRequests();
        auto repository = newRepository();
        startTask(repository->getContactBookData()).get();
        EXPECT_EQ(requestNames().contains("POST /mini-crm/api/login"), c.login);
        // The CRM page is the last step of a load, so back() is the contacts request whether or
        // not a login came before it.
        EXPECT_EQ(fake.requests().back().header("Authorization"),
                  c.login ? "Bearer crm-token-1" : "Bearer crm-token-0");
    }
}

TEST_F(ContactBookRepositoryTest, AfterDisposeTheNextReadWaitsForANewLoad)
{
    storeValidAccess();
    auto repository = newRepository();
    startTask(repository->getCachedContactBookData()).get();
    repository->dispose();
    auto next = startTask(repository->getCachedContactBookData());
    // A read served from the cache is finished at once, as `stale` is in the next test. A task
    // still open here shows that dispose() dropped the book.
    EXPECT_FALSE(next.isDone());
    EXPECT_EQ(next.get().employees.size(), 4u);
    // Two loads of three requests each: one before dispose() and one after it.
    EXPECT_EQ(fake.requests().size(), 6u);
}

// A failed background reload reaches no reader; the read that started it got the cached book, and
// the next read loads again and reports the failure with its text.
TEST_F(ContactBookRepositoryTest, AFailedRefreshReachesTheNextReadOnly)
{
    storeValidAccess();
    LogCapture logs;
    auto repository = newRepository();
    const ContactBook good = startTask(repository->getCachedContactBookData()).get();
    fake.onRpc("getDepartments", FakeReply::error(-32000, "Project is blocked"), "/qel-api-v3");
    // Six seconds pass the five-second limit, so the next read finds an old book: it returns that
    // book and starts a reload.
    timers.advance(6s);
    bool deferredCalled = false;
    // The callback holds a reference to `deferredCalled`, so the variable must live until the
    // reload has ended; the wait for the log line below sees to that.
    auto stale = startTask(repository->getCachedContactBookData([&](const ContactBook &) { deferredCalled = true; }));
    ASSERT_TRUE(stale.isDone());
    EXPECT_EQ(stale.result(), good);
    // The failed reload shows itself just in the log. Without this wait the check of
    // `deferredCalled` could pass simply because the reload was still running.
    ASSERT_TRUE(settleUntil([&] { return !logs.matching("CallbackCache:onError").isEmpty(); }));
    EXPECT_FALSE(deferredCalled);
    auto next = startTask(repository->getCachedContactBookData());
    ASSERT_TRUE(settleUntil([&] { return next.isDone(); }));
    EXPECT_EQ(failureMessage(next), "Project is blocked");
}

} // namespace
