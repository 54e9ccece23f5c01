// The contact book's controller over the real repository and the fake service: its defaults, the
// filters and search and the reloads they cause, overlapping loads, failures, and closing.
#include "bloc/contact_book/contact_book_bloc.h"
#include "support/directory_bloc_fixture.h"

using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

// Shared steps for driving the controller: add an event, wait with loadedIn, then look at the
// state through loaded. Reloads are counted from the log, since a finished reload may leave a
// state that looks the same as before.
class ContactBookBlocTest : public DirectoryBlocFixture {
protected:
    BlocHandle<ContactBookBloc> newBloc()
    {
        return BlocHandle<ContactBookBloc>(
            new ContactBookBloc({contactBook, userRepository, connectivity}, timers.source()));
    }
    // Gives null in any state other than the loaded one. The pointer leads into the controller's
    // current state, so fetch it again after an event has been handled instead of keeping it.
    static const ContactBookLoadedState *loaded(const ContactBookBloc &bloc)
    {
        return std::get_if<ContactBookLoadedState>(&bloc.state());
    }
    bool loadedIn(const ContactBookBloc &bloc)
    {
        // Without this the wait could end too early: on a controller that is already loaded and
        // idle, the condition below holds before the event just added has begun to run.
        drain(); // the queued events start
        // The loaded state alone is not enough, because a reload keeps the old book in place while
        // it runs. Only when no handler is running is the state the final one.
        return settle([&] { return loaded(bloc) != nullptr && bloc.runningHandlers() == 0; });
    }
    // Counts the log lines of the load handler, so it depends on that handler's name in the log
    // text. Tests compare two readings, which leaves out the first load.
    qsizetype loads() const { return logs.matching(QStringLiteral("ContactBookBloc:_onContactBookLoadEvent")).size(); }
    static QStringList names(const std::vector<contact_book::Employee> &employees)
    {
        QStringList list;
        for (const auto &employee : employees)
            list << employee.fio;
        return list;
    }
};

} // namespace

TEST_F(ContactBookBlocTest, TheFirstLoadShowsTheBookInServerOrderWithTheDefaultFilters)
{
    auto bloc = newBloc();
    EXPECT_TRUE(std::holds_alternative<ContactBookLoadingState>(bloc->state()));
    bloc->add(ContactBookLoadEvent{});
    ASSERT_TRUE(loadedIn(*bloc));
    const ContactBookLoadedState &state = *loaded(*bloc);
    EXPECT_TRUE(state.onlyOnline);
    EXPECT_TRUE(state.onlyDepartments.empty());
    EXPECT_EQ(state.search, "");
    EXPECT_EQ(state.extensionNumber, "201");
    EXPECT_EQ(state.host, signedInUser().host);
    // The state keeps all four employees although the online filter is on. Filtering happens in
    // listedEmployees, so changing a filter never loses anyone from the book.
    EXPECT_EQ(names(state.contactBook.employees),
              QStringList({"Test Manager", "Iryna Bondar", "Marek Nowak", "Émile Durand"}));
    // The online filter is applied by default: the offline colleague is not listed.
    EXPECT_EQ(names(state.listedEmployees()), QStringList({"Test Manager", "Iryna Bondar", "Émile Durand"}));
}

TEST_F(ContactBookBlocTest, TickingAndUntickingADepartmentReloadsTwiceAndEndsWithNoFilter)
{
    auto bloc = newBloc();
    bloc->add(ContactBookLoadEvent{});
    ASSERT_TRUE(loadedIn(*bloc));
    // Read after the first load has finished, so that only reloads caused by the filters are
    // counted.
    const qsizetype before = loads();

    // The department filter works together with the online filter, which is still on: an employee
    // has to pass both to be listed.
    bloc->add(ContactBookAddDepartmentFilterEvent{QStringLiteral("1012")});
    ASSERT_TRUE(loadedIn(*bloc));
    EXPECT_EQ(loaded(*bloc)->onlyDepartments, std::set<QString>({"1012"}));
    EXPECT_EQ(names(loaded(*bloc)->listedEmployees()), QStringList({"Iryna Bondar"}));

    // noDepartment is ticked like an ordinary department id. Ticked departments add up, so Émile
    // joins Iryna instead of replacing her.
    bloc->add(ContactBookAddDepartmentFilterEvent{contact_book::ContactBook::noDepartment});
    ASSERT_TRUE(loadedIn(*bloc));
    EXPECT_EQ(names(loaded(*bloc)->listedEmployees()), QStringList({"Iryna Bondar", "Émile Durand"}));

    // The two removals are queued without waiting in between, and still each must cause its own
    // reload: two ticks and two unticks make the 4 expected below.
    bloc->add(ContactBookRemoveDepartmentFilterEvent{QStringLiteral("1012")});
    bloc->add(ContactBookRemoveDepartmentFilterEvent{contact_book::ContactBook::noDepartment});
    ASSERT_TRUE(loadedIn(*bloc));
    EXPECT_TRUE(loaded(*bloc)->onlyDepartments.empty());
    EXPECT_EQ(loads() - before, 4) << "one reload per filter change";

    bloc->add(ContactBookOnlineFilterEvent{false});
    ASSERT_TRUE(loadedIn(*bloc));
    EXPECT_FALSE(loaded(*bloc)->onlyOnline);
    EXPECT_EQ(loaded(*bloc)->listedEmployees().size(), 4u);
}

TEST_F(ContactBookBlocTest, ASearchDuringTheFirstLoadIsDroppedAndOneDuringAReloadIsKept)
{
    auto bloc = newBloc();
    bloc->add(ContactBookLoadEvent{});
    // All three events are queued before the load can finish, so the search and the online filter
    // are handled while the state is still loading and there is no loaded state to change.
    bloc->add(ContactBookSearchEvent{QStringLiteral("iry")});
    bloc->add(ContactBookOnlineFilterEvent{false});
    ASSERT_TRUE(loadedIn(*bloc));
    EXPECT_EQ(loaded(*bloc)->search, "") << "filters sent while loading are dropped";
    EXPECT_TRUE(loaded(*bloc)->onlyOnline);

    // A reload that has to wait for the server: the book stays shown, and a search typed meanwhile
    // is part of the state the reload emits.
    contactBook.dispose();
    bloc->add(ContactBookLoadEvent{});
    bloc->add(ContactBookSearchEvent{QStringLiteral("IRY")});
    drain();
    ASSERT_TRUE(loaded(*bloc)) << "a reload keeps the book on screen";
    ASSERT_TRUE(loadedIn(*bloc));
    // The search is kept as typed but compared without regard to case: "IRY" finds "Iryna Bondar".
    EXPECT_EQ(loaded(*bloc)->search, "IRY");
    EXPECT_EQ(names(loaded(*bloc)->listedEmployees()), QStringList({"Iryna Bondar"}));
    EXPECT_EQ(loaded(*bloc)->listedDepartments().size(), 0u);
}

TEST_F(ContactBookBlocTest, EveryFailedLoadEndsInTheErrorStateAndLaterUpdatesAreIgnored)
{
    // No signed-in user.
    store.remove(QStringLiteral("_user"));
    auto bloc = newBloc();
    bloc->add(ContactBookLoadEvent{});
    ASSERT_TRUE(settle([&] { return std::holds_alternative<ContactBookErrorState>(bloc->state()); }));

    // A background refresh that arrives after the failure changes nothing, nor do filters.
    bloc->add(ContactBookDeferredUpdateEvent{});
    bloc->add(ContactBookSearchEvent{QStringLiteral("x")});
    // Draining is enough here, with no settle, because the expected outcome is that nothing
    // changes and there is no new state to wait for.
    drain();
    EXPECT_TRUE(std::holds_alternative<ContactBookErrorState>(bloc->state()));

    // The server failing: the error carries its message; the next load starts from the defaults.
    users.setUser(signedInUser());
    // The user had to be stored again first; otherwise the load would fail on the missing user and
    // never get to this scripted error.
    fake.onRpc(QStringLiteral("getDepartments"), FakeReply::error(-32000, QStringLiteral("Departments are down")),
               QStringLiteral("/qel-api-v3"));
    bloc->add(ContactBookLoadEvent{});
    // The controller is still in the error state from the first failure, so waiting for that state
    // alone would succeed at once. The text of the message tells the new error from the old one.
    ASSERT_TRUE(settle([&] {
        const auto *error = std::get_if<ContactBookErrorState>(&bloc->state());
        return error && error->message.contains(QStringLiteral("Departments are down"));
    })) << toLogText(bloc->state()).toStdString() << ": "
        << (std::holds_alternative<ContactBookErrorState>(bloc->state())
                ? std::get<ContactBookErrorState>(bloc->state()).message
                : QString()).toStdString();
    EXPECT_TRUE(std::get<ContactBookErrorState>(bloc->state()).message.startsWith(QStringLiteral("Exception: ")));

    // A load whose cache is disposed under it ends in the error state too, not in loading.
    scriptContactBook(fake);
    // The delayed reply leaves a gap in which the load is under way, so that the cache can be
    // disposed in the middle of it.
    fake.onRpc(QStringLiteral("getDepartments"), FakeReply::result(FakeContactBook{}.departmentsJson()).after(200ms),
               QStringLiteral("/qel-api-v3"));
    bloc->add(ContactBookLoadEvent{});
    // The dispose below must come after the load has started. Done earlier, it would just make the
    // load fetch a fresh book, as in the reload test above.
    ASSERT_TRUE(settle([&] { return std::holds_alternative<ContactBookLoadingState>(bloc->state()); }));
    contactBook.dispose();
    ASSERT_TRUE(settle([&] { return std::holds_alternative<ContactBookErrorState>(bloc->state()); }));
}

TEST_F(ContactBookBlocTest, TheInternetComingBackReloadsUntilTheControllerCloses)
{
    auto bloc = newBloc();
    // No load event is added in this test; the answer to the connectivity probe is what causes the
    // first load.
    ASSERT_TRUE(probe->pending());
    probe->answer(true); // connected: a load
    ASSERT_TRUE(loadedIn(*bloc));
    const qsizetype before = loads();

    bloc->close();
    timers.advance(10s);
    // The connection is reported lost and then back, the change that would cause a reload in an
    // open controller. The probe is answered only if one is waiting, as closing may have ended the
    // checks.
    if (probe->pending())
        probe->answer(false);
    timers.advance(10s);
    if (probe->pending())
        probe->answer(true);
    drain();
    EXPECT_EQ(loads(), before) << "a closed controller adds nothing";
}
