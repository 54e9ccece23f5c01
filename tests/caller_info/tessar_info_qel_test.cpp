// The visitor-analytics part: its controller over the real repositories and notification channel,
// and its view in a window.
#include "caller_info_parts_fixture.h"

#include "ui/widgets/page_frames.h"
#include "views/tessar_info_qel/tessar_info_qel_view.h"

#include <QDateTime>
#include <QLabel>
#include <QTest>
#include <QToolButton>

using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

// Tests drive the part through pushes on the channel, setClientId() on the view or an answer of
// the connectivity probe. They then look at it from three sides: the controller's current state,
// the list of states it went through, and the client ids the fake service was asked for. open()
// comes first, since the other helpers that read the view dereference it unchecked.
class TessarInfoQEL : public CallerInfoPartsFixture {
protected:
    TessarInfoQELBloc::Dependencies dependencies()
    {
        return {tessarInfo, settingsRepository, *channel, *connectivityRepository};
    }
    // The part as a screen embeds it, shown in the window.
    TessarInfoQELView *open(const QString &clientId, const QString &number)
    {
        // The handle owns the controller and is moved into the view, so deleting the view is
        // enough to end both. Tests reach the controller through view->bloc() from here on.
        BlocHandle<TessarInfoQELBloc> bloc(new TessarInfoQELBloc(dependencies(), number, timers.source()));
        view = new TessarInfoQELView(std::move(bloc), clientId, {urls, env});
        // Recording starts after the view is built, so states entered during construction are not
        // in the list. With the view as the connection's context, Qt drops the connection when the
        // view is destroyed, and a test that opens several views in turn gets no entries from an
        // old one.
        states.clear();
        QObject::connect(&view->bloc(), &BlocBase::stateChanged, view,
                         [this] { states.push_back(view->bloc().state()); });
        show(view);
        return view;
    }
    template <class S>
    bool waitFor()
    {
        // Looks at the state held at the moment of each check, so a state that comes and goes
        // between two checks is missed. Use `states` to prove a short-lived one such as loading.
        return waitUntil([this] { return std::holds_alternative<S>(view->bloc().state()); });
    }
    // std::get throws std::bad_variant_access in any other state, so wait for the loaded state
    // first. The reference points at the controller's own state: read it again after an event
    // instead of keeping it.
    const TessarInfoQELLoadedState &loaded() const { return std::get<TessarInfoQELLoadedState>(view->bloc().state()); }
    QStringList requestedClients() const
    {
        // One entry per request, in order and with repeats, so a reload of the same client shows
        // up as its id twice.
        QStringList ids;
        for (const FakeRequest &request : fake.requestsFor(QStringLiteral("getQelTessarinData")))
            ids << QString::fromStdString(request.params()["clientId"].get<std::string>());
        return ids;
    }
    // False also when the view has no content at all, so a false result alone doesn't prove that
    // data is shown.
    bool showsNoData() const { return view->content() && view->content()->objectName() == "NoDataView"; }
    template <class W = QWidget>
    W *part(const char *name) const
    {
        // findChild() searches below the content widget and not the widget itself, which is why
        // tests check the content's own name through objectName(). Null means either no content or
        // no such part.
        return view->content() ? view->content()->findChild<W *>(QString::fromLatin1(name)) : nullptr;
    }
    Json callEvent(const QString &caller, const QString &clientId = {}) const
    {
        // An empty client id is replaced by the known one, so this helper can't build a "call"
        // without a client. The id sits at the top level here, while a "live" event nests it under
        // "data".
        return Json{{"clientId", (clientId.isEmpty() ? demo.knownClientId : clientId).toStdString()},
                    {"caller", caller.toStdString()},
                    {"to", "101-201"}};
    }
    Json liveEvent(const QString &clientId) const { return Json{{"data", {{"clientId", clientId.toStdString()}}}}; }

    // A QPointer turns null when the view is deleted, whether by a test's `delete view` or by a
    // parent, so no stale pointer stays in the fixture between rounds.
    QPointer<TessarInfoQELView> view;
    std::vector<TessarInfoQELState> states;
};

} // namespace

// The call screen passes no client id at first; the channel's "call" of the part's number supplies
// one. The number may be written as dialled or as digits. A later redraw with the still empty
// client id keeps what the "call" loaded.
TEST_F(TessarInfoQEL, CallEventOfTheSameNumberRequestsItsClientIdAndAnEmptyViewIdKeepsIt)
{
    for (const QString &number : {dialled, digits}) {
        SCOPED_TRACE(number.toStdString());
        // The requests of the round before would otherwise count in this one. The old view is
        // deleted at the end of its round for the same reason: its controller would react to the
        // pushes too.
        fake.clearRequests();
        open(QString(), number);
        EXPECT_TRUE(showsNoData());
        EXPECT_TRUE(requestedClients().isEmpty());

        // The foreign caller brings a client id of its own, so a request made for it by mistake
        // would also break the exact list compared after the next push.
        push("call", callEvent(QStringLiteral("+48601234567"), QStringLiteral("other.1")));
        EXPECT_TRUE(std::holds_alternative<TessarInfoQELEmptyState>(view->bloc().state())) << "another caller";

        push("call", callEvent(dialled));
        ASSERT_TRUE(waitFor<TessarInfoQELLoadedState>());
        EXPECT_EQ(requestedClients(), QStringList{demo.knownClientId});
        EXPECT_EQ(loaded().clientId, demo.knownClientId);

        // Redraws with the view's empty client id ask for nothing and keep the data.
        view->setClientId(QString());
        push("live", liveEvent(demo.knownClientId));
        // loaded() throws if the state is anything but loaded, so this wait also relies on a live
        // reload keeping the loaded state until the new data are in.
        ASSERT_TRUE(waitUntil([&] { return loaded().isLive; }));
        settle();
        // The first id comes from the "call" and the second from the "live" reload. The empty
        // setClientId() in between would show as a third entry if it asked for anything.
        EXPECT_EQ(requestedClients(), QStringList({demo.knownClientId, demo.knownClientId}));
        EXPECT_TRUE(std::holds_alternative<TessarInfoQELLoadedState>(view->bloc().state()));
        delete view;
    }
}

TEST_F(TessarInfoQEL, ALaterClientIdWhileEmptyAndAChangedOneWhileLoadedAreRequested)
{
    open(QString(), digits);
    view->setClientId(demo.knownClientId);
    ASSERT_TRUE(waitFor<TessarInfoQELLoadedState>());
    EXPECT_EQ(requestedClients(), QStringList{demo.knownClientId});
    EXPECT_EQ(view->content()->objectName(), "tessarInfoLoaded");

    // Another client: the loading view, then its data (the service knows none: 32404).
    view->setClientId(QStringLiteral("1700000000.999"));
    settle();
    // Waiting for the loaded type alone could end at once on the first client's data, so the id is
    // compared as well. get_if gives null during loading, where loaded() would throw.
    ASSERT_TRUE(waitUntil([&] {
        const auto *state = std::get_if<TessarInfoQELLoadedState>(&view->bloc().state());
        return state && state->clientId == QStringLiteral("1700000000.999");
    }));
    EXPECT_EQ(requestedClients(), QStringList({demo.knownClientId, QStringLiteral("1700000000.999")}));
    // Guards the index below: the size is unsigned, so with fewer than two entries size() - 2
    // would wrap round to a huge number. The last entry is the new client's data, and the one
    // before it must be loading.
    ASSERT_GE(states.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<TessarInfoQELLoadingState>(states[states.size() - 2]));
    EXPECT_TRUE(loaded().info.isEmptyData());
    EXPECT_TRUE(showsNoData()) << "No tessarin info";
    EXPECT_EQ(view->content()->findChild<QLabel *>("text")->text(), "No tessarin info");
}

// A "live" event for another client changes nothing; for the shown one the data reload without the
// loading view and the last page turns green with "NOW"; every further "live" redraws.
TEST_F(TessarInfoQEL, LiveEventOfTheShownClientReloadsAndMarksTheVisitorOnTheSite)
{
    open(demo.knownClientId, digits);
    ASSERT_TRUE(waitFor<TessarInfoQELLoadedState>());
    // Use this pointer only before the "live" event. The redraw replaces the content, so the card
    // is looked up again by name afterwards.
    auto *card = part("lastPageCard");
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->property("live").toBool());
    EXPECT_NE(part<QLabel>("lastPageBadge")->text(), "NOW");
    states.clear();

    push("live", liveEvent(QStringLiteral("someone.else")));
    settle();
    // The one request is the first load; the foreign client added none.
    EXPECT_EQ(requestedClients().size(), 1);
    EXPECT_TRUE(states.empty());

    push("live", liveEvent(demo.knownClientId));
    ASSERT_TRUE(waitUntil([&] { return loaded().isLive; }));
    // The list was cleared after the first load, so a single entry means loaded went straight to
    // loaded. A loading state in between would make it two.
    EXPECT_EQ(states.size(), 1u) << "no loading state";
    EXPECT_EQ(loaded().liveAtMs, clock.now().toMSecsSinceEpoch());
    EXPECT_TRUE(part("lastPageCard")->property("live").toBool());
    EXPECT_EQ(part<QLabel>("lastPageBadge")->text(), "NOW");
    // The property and the badge could be right while the card is painted wrongly, so the colour
    // is read from the rendered card, in the middle of its width near the top edge.
    const QImage picture = part("lastPageCard")->grab().toImage();
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, 3), TessarInfoQELView::liveColor);

    // Kept for comparing addresses only. The redraw may destroy this widget, so it must not be
    // dereferenced later.
    QWidget *before = view->content();
    // Moves the test clock so that the second mark differs from the first by 5000 ms. Without this
    // the check of liveAtMs would pass even if the mark were not renewed.
    clock.advance(5s);
    push("live", liveEvent(demo.knownClientId));
    // isLive is already true from the first event and can't signal the second one, so the wait
    // counts states: one for each "live" since the list was cleared.
    ASSERT_TRUE(waitUntil([&] { return states.size() == 2u; }));
    EXPECT_EQ(loaded().liveAtMs, clock.now().toMSecsSinceEpoch());
    settle();
    EXPECT_NE(view->content(), before) << "redrawn";
}

TEST_F(TessarInfoQEL, InternetBackWhileLoadedReloadsWithTheLiveMark)
{
    open(demo.knownClientId, digits);
    ASSERT_TRUE(waitFor<TessarInfoQELLoadedState>());
    // The reload hangs on the probe's answer, so make sure a check is waiting for one before
    // giving it.
    ASSERT_TRUE(probe->pending());
    probe->answer(true);
    ASSERT_TRUE(waitUntil([&] { return loaded().isLive; }));
    EXPECT_EQ(requestedClients().size(), 2);
}

TEST_F(TessarInfoQEL, SectionsFollowTheirSwitches)
{
    const struct {
        const char *name;
        bool general, top, sessions;
    } cases[] = {{"all on", true, true, true},
                 {"general only", true, false, false},
                 {"top pages only", false, true, false},
                 {"all off", false, false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a copy of the stored settings so that only the three switches differ. They
        // are stored before open(), so the view is built with them.
        Settings stored = *settings.getSettings();
        stored.tessarinSettings.enabledGeneralInfo = c.general;
        stored.tessarinSettings.enabledTopPagesForPeriod = c.top;
        stored.tessarinSettings.enabledAllSessionsForPeriod = c.sessions;
        settings.setSettings(stored);
        open(demo.knownClientId, digits);
        ASSERT_TRUE(waitFor<TessarInfoQELLoadedState>());
        // These four parts share the general switch: they appear and vanish together.
        for (const char *name : {"visitorLine", "callsLine", "lastPageCard", "tagTable"})
            EXPECT_EQ(part(name) != nullptr, c.general) << name;
        EXPECT_EQ(part("topPages") != nullptr, c.top);
        EXPECT_EQ(part("allSessions") != nullptr, c.sessions);
        // Switched-off sections are not the same as missing data. With all three off the content
        // is a plain empty widget without children, not the "No tessarin info" view.
        EXPECT_FALSE(showsNoData());
        if (!c.general && !c.top && !c.sessions) {
            EXPECT_EQ(view->content()->findChildren<QWidget *>().size(), 0);
        }
        delete view;
    }
}

TEST_F(TessarInfoQEL, LoadedContentShowsTheVisitorsDataAndOpensPagesAndReports)
{
    open(demo.knownClientId, digits);
    ASSERT_TRUE(waitFor<TessarInfoQELLoadedState>());
    EXPECT_EQ(part<QLabel>("callsLine")->text(), "1 calls for 7 days");
    EXPECT_EQ(view->content()->findChildren<QWidget *>("topPage").size(), 3);
    const auto rows = view->content()->findChildren<QWidget *>("sessionRow");
    ASSERT_EQ(rows.size(), 2);
    // The details don't exist until the row is expanded, so they can be searched for only after
    // the click.
    EXPECT_FALSE(rows[0]->findChild<QWidget *>("sessionDetails"));
    QTest::mouseClick(rows[0]->findChild<QToolButton *>("expand"), Qt::LeftButton);
    auto *details = rows[0]->findChild<QWidget *>("sessionDetails");
    ASSERT_TRUE(details);
    EXPECT_EQ(details->findChildren<QWidget *>("sessionItem").size(), 3);
    auto *report = details->findChild<QToolButton *>("reportLink");
    ASSERT_TRUE(report);
    QTest::mouseClick(report, Qt::LeftButton);
    ASSERT_EQ(urls.opened.size(), 1u);
    // The report link belongs to the third item of the first session (index 2). The expected
    // address is taken from the loaded data, so the check follows the demo data if they change.
    EXPECT_EQ(urls.opened[0].toString(), loaded().info.allSessions[0].sessionData[2].reportLink);
    QTest::mouseClick(part("lastPageLink"), Qt::LeftButton);
    ASSERT_EQ(urls.opened.size(), 2u);
    EXPECT_EQ(urls.opened[1].toString(), "https://alpha.example.com/sale/speakers");
}

// A failed request shows its text once; redraws, "call" and "live" events and the internet's
// return ask nothing more.
TEST_F(TessarInfoQEL, ErrorIsShownOnceAndNothingAsksAgain)
{
    // Must be set before open(), which starts the request for a view that has a client id.
    fake.onRpc(QStringLiteral("getQelTessarinData"), FakeReply::error(-32000, QStringLiteral("Project is blocked")));
    open(demo.knownClientId, dialled);
    // Reaching the error state isn't enough: the wait ends when showMessage is down again, the
    // sign that the text has been taken for display and a redraw won't bring up a second alert.
    ASSERT_TRUE(waitUntil([&] {
        const auto *error = std::get_if<TessarInfoQELErrorState>(&view->bloc().state());
        return error && !error->showMessage;
    }));
    settle();
    EXPECT_EQ(snackText(), "Exception: Project is blocked");
    EXPECT_EQ(window.findChildren<SnackBarAlert *>().size(), 1);
    EXPECT_TRUE(showsNoData());

    // In the empty or loaded state triggers like these lead to a request, as the tests above show.
    // After an error the count must stay at the one that failed.
    view->setClientId(QStringLiteral("another.client"));
    push("call", callEvent(dialled));
    push("live", liveEvent(demo.knownClientId));
    probe->answer(true);
    settle();
    EXPECT_EQ(requestedClients().size(), 1);
    EXPECT_EQ(window.findChildren<SnackBarAlert *>().size(), 1);
    EXPECT_TRUE(std::holds_alternative<TessarInfoQELErrorState>(view->bloc().state()));
}

TEST_F(TessarInfoQEL, CloseReleasesTheChannelListenerAndTheConnectivityHook)
{
    // The fixture may have listeners of its own, so the checks compare against these counts and
    // not against zero.
    const std::size_t channelBefore = listenersOnChannel();
    const std::size_t connectivityBefore = connectivity->listenerCount();
    {
        // A controller without a view, closed by hand: the counts are read while the object still
        // exists, so it is close() that must release both hooks, not the destructor.
        TessarInfoQELBloc bloc(dependencies(), digits, timers.source());
        EXPECT_EQ(listenersOnChannel(), channelBefore + 1);
        EXPECT_EQ(connectivity->listenerCount(), connectivityBefore + 1);
        bloc.close();
        EXPECT_EQ(listenersOnChannel(), channelBefore);
        EXPECT_EQ(connectivity->listenerCount(), connectivityBefore);
    }
    // A view's controller goes with the view.
    open(demo.knownClientId, digits);
    ASSERT_TRUE(waitFor<TessarInfoQELLoadedState>());
    EXPECT_EQ(listenersOnChannel(), channelBefore + 1);
    delete view;
    settle();
    EXPECT_EQ(listenersOnChannel(), channelBefore);
    EXPECT_EQ(connectivity->listenerCount(), connectivityBefore);
    // With the view gone nobody may answer this event; the one request is still the load from
    // before.
    push("live", liveEvent(demo.knownClientId));
    EXPECT_EQ(requestedClients().size(), 1);
}

// Analytics may hold long texts without a break (a page address with its tags, an e-mail, a long
// number, a made-up word) or markup. In every field each wraps or is cut inside a narrow window:
// nothing of the part grows past it.
TEST_F(TessarInfoQEL, LongUnbrokenTextsStayWithinANarrowWindow)
{
    const QString texts[] = {
        QStringLiteral("https://www.alpha-shop.example.com/catalog/smart-speakers/alpha-one-max?utm_source=newsletter"
                       "&utm_medium=email&utm_campaign=spring_sale_2026_final_reminder&gclid=EAIaIQobChMI8d3kq"),
        QStringLiteral("iryna.petrivna.koval.sales.department@nordlicht-handelsgesellschaft.example.com"),
        QString(60, QLatin1Char('7')),
        QString(200, QLatin1Char('W')),
        QStringLiteral("<b>Spring</b><a href=\"https://example.com\">") + QString(80, QLatin1Char('x'))
            + QStringLiteral("</a>"),
    };
    constexpr int width = 320;
    window.resize(width, 900);
    int round = 0;
    for (const QString &text : texts) {
        SCOPED_TRACE(text.left(40).toStdString());
        const std::string value = text.toStdString();
        // Built anew for each text, so no value from the round before is left in a field.
        Json data = demo.tessarInfoJson(QDateTime::currentSecsSinceEpoch());
        for (const char *key : {"city", "source", "medium", "campaign", "content", "term", "referral"})
            data[key] = value;
        for (Json &page : data["topPageviews"]) {
            page["title"] = value;
            page["path"] = value;
        }
        for (Json &session : data["allSessions"]) {
            for (const char *key : {"campaign", "medium", "referral", "source", "term"})
                session["utmSession"][key] = value;
            session["summarySession"]["city"] = value;
            // Items differ in the keys they have, and operator[] would add a missing one. The
            // contains() check keeps, for example, a page item from gaining a caller and turning
            // into a mix of kinds.
            for (Json &item : session["sessionData"])
                for (const char *key : {"title", "path", "caller", "callee"})
                    if (item.contains(key))
                        item[key] = value;
        }
        fake.onRpc(QStringLiteral("getQelTessarinData"), FakeReply::result(data),
                   QStringLiteral("/qel-analytics/api_v2"));
        open(QStringLiteral("GA1.2.%1").arg(++round), digits); // a client of its own: nothing cached
        ASSERT_TRUE(waitFor<TessarInfoQELLoadedState>());
        // Session details are created on expansion, so without these clicks their long texts would
        // not be measured at all.
        for (QToolButton *expand : view->content()->findChildren<QToolButton *>(QStringLiteral("expand")))
            expand->click();
        // Lets the layouts settle after the new rows were added; the sizes read below would
        // otherwise be stale.
        QCoreApplication::processEvents();
        // A minimum wider than the window would push the window open or cut the part off, so both
        // the hint and the window's real width are checked.
        EXPECT_LE(view->minimumSizeHint().width(), width);
        EXPECT_EQ(window.width(), width);
        for (QWidget *widget : view->findChildren<QWidget *>()) {
            if (!widget->isVisibleTo(&window))
                continue;
            // Positions are relative to each widget's parent, so they are mapped to the window
            // first. QRect::right() is left + width - 1: a widget at 0 that is 320 wide ends at
            // 319, which is the largest value allowed.
            const QRect shown(widget->mapTo(&window, QPoint(0, 0)), widget->size());
            EXPECT_LE(shown.right(), width - 1)
                << widget->metaObject()->className() << " " << widget->objectName().toStdString();
        }
        delete view;
    }
}
