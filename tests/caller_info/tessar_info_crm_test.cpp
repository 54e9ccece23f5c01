// The CRM part: its controller over the real repositories and notification channel, its view in a
// window, and the caller-information page that holds both parts.
#include "caller_info_parts_fixture.h"

#include "core/translations.h"
#include "models/helpers/transformer_helper.h"
#include "ui/buttons/custom_button.h"
#include "ui/widgets/page_frames.h"
#include "ui/widgets/tr_label.h"
#include "views/tessar_info/tessar_info_view.h"
#include "views/tessar_info_crm/tessar_info_crm_view.h"
#include "views/tessar_info_qel/tessar_info_qel_view.h"

#include <QFile>
#include <QLabel>
#include <QTest>
#include <QToolButton>

using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

// Holds one CRM view at a time and reads its state and its widgets, so that tests can compare what
// the controller knows with what the window shows.
class TessarInfoCRM : public CallerInfoPartsFixture {
protected:
    // Uses the fixture's own repositories, so a test can fill the telephony cache beforehand and
    // see later writes to it.
    TessarInfoCRMBloc::Dependencies dependencies() { return {tessarInfo, *channel, telephony}; }
    // Builds a view without a parent. The handle with the controller moves into the view, so
    // deleting the view also ends the controller; the URL recorder collects links instead of
    // opening them.
    TessarInfoCRMView *makeView(const QString &number)
    {
        BlocHandle<TessarInfoCRMBloc> bloc(new TessarInfoCRMBloc(dependencies(), timers.source()));
        return new TessarInfoCRMView(std::move(bloc), number, urls);
    }
    // Adding the view to the window's layout gives it a parent, so the fixture's destructor
    // deletes it if the test has not.
    TessarInfoCRMView *open(const QString &number)
    {
        view = makeView(number);
        show(view);
        return view;
    }
    // Compares the number as well as the state, since after a change of number the view may still
    // hold the loaded data of the previous one.
    bool waitForLoaded(const QString &number)
    {
        return waitUntil([&] {
            const auto *state = std::get_if<TessarInfoCRMLoadedState>(&view->bloc().state());
            return state && state->number == number;
        });
    }
    // Throws if the state is not the loaded one, so wait for it first. The reference points into
    // the controller's state; copy the data to compare them after a later event.
    const TessarInfoCRMLoadedState &loaded() const { return std::get<TessarInfoCRMLoadedState>(view->bloc().state()); }
    // Callers in the order their requests reached the service, which shows repeated requests as
    // well as missing ones.
    QStringList requestedCallers() const
    {
        QStringList callers;
        for (const FakeRequest &request : fake.requestsFor(QStringLiteral("getCallerDataFromCRM")))
            callers << QString::fromStdString(request.params()["callerId"].get<std::string>());
        return callers;
    }
    QString line(const char *name) const
    {
        auto *label = view->content()->findChild<QLabel *>(QString::fromLatin1(name));
        // The marker text tells a label that is absent from one that is there but empty.
        return label ? label->text() : QStringLiteral("<none>");
    }
    // Gives null when the view has no such button, which is how tests check that a link or the
    // retry is not offered.
    CustomButton *button(const char *name) const
    {
        return view->content()->findChild<CustomButton *>(QString::fromLatin1(name));
    }
    Json crmData(Json fields, const QString &caller = digits) const
    {
        // Set last, so the argument wins over a caller in the fields. The view takes pushed data
        // only for the number it shows, hence the default.
        fields["caller"] = caller.toStdString();
        return fields;
    }

    // Turns null when the widget is deleted, whether by a test or by its parent.
    QPointer<TessarInfoCRMView> view;
};

} // namespace

TEST_F(TessarInfoCRM, KnownCallerShowsNameOrganisationNumberAndLinksAndFillsTheCache)
{
    // Seeds the cache with the bare number as the name and no organisation, the entry that the CRM
    // reply has to improve.
    telephony.setTelephonyData(
        digits, TelephonyData{QStringLiteral("client.7"), {}, QStringLiteral("101-201"), digits, std::nullopt});
    open(digits);
    ASSERT_TRUE(waitForLoaded(digits));
    EXPECT_EQ(line("crmName"), "Iryna Petrivna Koval");
    EXPECT_EQ(line("crmOrganizations"), "Nordlicht GmbH");
    EXPECT_EQ(line("crmNumber"), TransformerHelper::prettyDirectionTransformer(digits));
    ASSERT_TRUE(button("crmLead") && button("crmDeal") && button("crmContact"));
    QTest::mouseClick(button("crmDeal"), Qt::LeftButton);
    ASSERT_EQ(urls.opened.size(), 1u);
    EXPECT_EQ(urls.opened[0].toString(), "https://crm.example.test/deals/19");

    const TelephonyData cached = telephony.getTelephonyData(dialled);
    EXPECT_EQ(cached,
              (TelephonyData{QStringLiteral("client.7"),
                             {},
                             QStringLiteral("101-201"),
                             QStringLiteral("Iryna Petrivna Koval"),
                             QStringLiteral("Nordlicht GmbH")}));
}

TEST_F(TessarInfoCRM, ShortNumberIsEmptyWithItsNumberAndRetry)
{
    // Five digits are too short to look up, so the view goes to its empty state without asking the
    // service.
    open(QStringLiteral("12345"));
    settle();
    EXPECT_TRUE(std::holds_alternative<TessarInfoCRMEmptyState>(view->bloc().state()));
    EXPECT_EQ(line("crmNumber"), "12345");
    ASSERT_TRUE(button("crmRetry"));
    QTest::mouseClick(button("crmRetry"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(std::holds_alternative<TessarInfoCRMEmptyState>(view->bloc().state()));
    // Checked after the retry too: pressing it does not force a request for a number that is too
    // short.
    EXPECT_TRUE(requestedCallers().isEmpty());
}

// Pushed data while the request waits: the request is abandoned and the pushed data are shown
// unmerged; its late reply changes nothing shown but still fills the cache.
TEST_F(TessarInfoCRM, PushedDataWhileLoadingWinOverTheAbandonedRequestWhichStillFillsTheCache)
{
    fake.queueRpc(QStringLiteral("getCallerDataFromCRM"), FakeReply::result(demo.crmCallerJson()).after(1500ms));
    open(digits);
    // The push must come after the request has reached the service; earlier, there would be no
    // running request to abandon.
    ASSERT_TRUE(waitUntil([&] { return requestedCallers().size() == 1; }));
    ASSERT_TRUE(std::holds_alternative<TessarInfoCRMLoadingState>(view->bloc().state()));
    push("crmData", crmData({{"firstName", "Pushed"}, {"lead", "https://crm.example.test/leads/99"}}));
    ASSERT_TRUE(waitForLoaded(digits));
    // A copy, since the comparison further down must hold the data as they were before the late
    // reply.
    const CRMCallData shown = loaded().data;
    EXPECT_EQ(shown.firstName, "Pushed");
    // The pushed event has no deal, but the delayed reply does; an empty deal shows that nothing
    // of the reply was mixed in.
    EXPECT_EQ(shown.deal, "");
    EXPECT_TRUE(shown.organizations.empty());

    // The cache receiving the full name is the sign that the late reply has been handled; only
    // then does comparing the shown data prove anything.
    ASSERT_TRUE(waitUntil([&] { return telephony.getTelephonyData(digits).name == "Iryna Petrivna Koval"; }));
    settle();
    EXPECT_EQ(loaded().data, shown);
    EXPECT_EQ(line("crmName"), "Pushed");
}

TEST_F(TessarInfoCRM, PushedDataMergeIntoTheShownOnes)
{
    open(digits);
    ASSERT_TRUE(waitForLoaded(digits));
    // An empty text in the event counts as not given, so the first name stays, as does the lead
    // that the event leaves out. The deal is replaced, and the flags are taken over even when
    // false.
    push("crmData",
         crmData({{"firstName", ""},
                  {"deal", "https://crm.example.test/deals/20"},
                  {"integrationIsActive", false},
                  {"crmDataIsPresent", true}}));
    // push returns once the event has arrived on the channel; the controller's new state may come
    // a little later.
    ASSERT_TRUE(waitUntil([&] { return loaded().data.deal == "https://crm.example.test/deals/20"; }));
    const CRMCallData &merged = loaded().data;
    EXPECT_EQ(merged.firstName, "Iryna");
    EXPECT_EQ(merged.lead, "https://crm.example.test/leads/23");
    EXPECT_FALSE(merged.integrationIsActive);
    EXPECT_TRUE(merged.crmDataIsPresent);
    ASSERT_EQ(merged.organizations.size(), 1u);
    EXPECT_EQ(line("crmName"), "Iryna Petrivna Koval");
    QTest::mouseClick(button("crmDeal"), Qt::LeftButton);
    ASSERT_EQ(urls.opened.size(), 1u);
    EXPECT_EQ(urls.opened[0].toString(), "https://crm.example.test/deals/20");
    EXPECT_EQ(requestedCallers().size(), 1) << "no new request for the pushed data";

    // The channel writes the caller as dialled: the same caller.
    push("crmData", crmData({{"firstName", "Ira"}}, dialled));
    ASSERT_TRUE(waitUntil([&] { return loaded().data.firstName == "Ira"; }));
    // The state keeps the number it was opened with, although the event spelled the caller with a
    // plus.
    EXPECT_EQ(loaded().number, digits);
    settle();
    EXPECT_EQ(requestedCallers().size(), 1);
}

TEST_F(TessarInfoCRM, CrmDataOfAnotherCallerChangesNothing)
{
    open(digits);
    ASSERT_TRUE(waitForLoaded(digits));
    // A copy to compare against, because state() gives access to the live state.
    const TessarInfoCRMState before = view->bloc().state();
    push("crmData", crmData({{"firstName", "Marek"}}, QStringLiteral("48601234567")));
    // There is no change to wait for here; push has already made sure the event arrived, so
    // running the queued work is enough.
    settle();
    EXPECT_EQ(view->bloc().state(), before);
}

TEST_F(TessarInfoCRM, NameLineFromFullNameOrTheNumber)
{
    const struct {
        const char *name;
        Json reply;
        // Null means the reply has no name: the formatted number then takes the name line and the
        // separate number line is left out, so the number does not appear twice.
        const char *nameLine;
        bool numberLine;
    } cases[] = {
        {"full name", Json{{"fullName", "Iryna Koval"}, {"integrationIsActive", true}}, "Iryna Koval", true},
        {"no names", Json{{"integrationIsActive", true}, {"crmDataIsPresent", false}}, nullptr, false},
        {"markup stays text", Json{{"firstName", "<b>Bold</b>"}}, "<b>Bold</b>", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with only "Known Name" cached, so the name written by the case before
        // cannot hide a mistake.
        telephony.clear();
        telephony.setTelephonyData(digits, TelephonyData{{}, {}, {}, QStringLiteral("Known Name"), std::nullopt});
        fake.queueRpc(QStringLiteral("getCallerDataFromCRM"), FakeReply::result(c.reply));
        open(digits);
        ASSERT_TRUE(waitForLoaded(digits));
        const QString pretty = TransformerHelper::prettyDirectionTransformer(digits);
        EXPECT_EQ(line("crmName"), c.nameLine ? QString::fromUtf8(c.nameLine) : pretty);
        // With automatic detection a QLabel would render "<b>Bold</b>" as bold text; names from
        // the CRM have to appear exactly as written.
        EXPECT_EQ(view->content()->findChild<QLabel *>("crmName")->textFormat(), Qt::PlainText);
        EXPECT_EQ(line("crmNumber"), c.numberLine ? pretty : QStringLiteral("<none>"));
        // None of these replies contains a link, and a button is made only for a link that is
        // present.
        EXPECT_FALSE(button("crmLead") || button("crmDeal") || button("crmContact"));
        if (!c.numberLine) {
            EXPECT_EQ(telephony.getTelephonyData(digits).name, "Known Name") << "a name of blanks keeps the cache";
        }
        // Removes the view from the window before the next case opens its own; the pointer becomes
        // null by itself.
        delete view;
    }
}

TEST_F(TessarInfoCRM, ANewNumberOfTheViewIsRequested)
{
    open(digits);
    ASSERT_TRUE(waitForLoaded(digits));
    // The same view is kept and only its number changes, so the controller has to start a new
    // lookup.
    view->setNumber(QStringLiteral("48601234567"));
    ASSERT_TRUE(waitForLoaded(QStringLiteral("48601234567")));
    // One request for each number, in order: the change does not ask again for the first one.
    EXPECT_EQ(requestedCallers(), QStringList({digits, QStringLiteral("48601234567")}));
    // The second caller has no name in the reply, so the name line falls back to the formatted
    // number.
    EXPECT_EQ(line("crmName"), TransformerHelper::prettyDirectionTransformer(QStringLiteral("48601234567")));
}

TEST_F(TessarInfoCRM, LinksOtherThanWebLinksAreNotOpened)
{
    // Such links still get their buttons; the refusal happens at the click, with a message in the
    // snack bar.
    fake.queueRpc(QStringLiteral("getCallerDataFromCRM"),
                  FakeReply::result(Json{
                      {"firstName", "Iryna"}, {"lead", "javascript:alert(1)"}, {"contact", "file:///etc/passwd"}}));
    open(digits);
    ASSERT_TRUE(waitForLoaded(digits));
    for (const char *name : {"crmLead", "crmContact"}) {
        SCOPED_TRACE(name);
        QTest::mouseClick(button(name), Qt::LeftButton);
        settle();
        EXPECT_TRUE(urls.opened.empty());
        EXPECT_TRUE(snackText().startsWith("Could not launch "));
    }
}

TEST_F(TessarInfoCRM, FailureIsShownOnceAndRetryAsksAgain)
{
    // Queued for one request only, so the retry below gets the normal reply of the demo data.
    fake.queueRpc(QStringLiteral("getCallerDataFromCRM"), FakeReply::error(-32000, QStringLiteral("CRM is down")));
    open(digits);
    // The error state carries a flag that asks for the message to be shown; it is cleared once
    // that is done, so a redraw does not show the message again.
    ASSERT_TRUE(waitUntil([&] {
        const auto *error = std::get_if<TessarInfoCRMErrorState>(&view->bloc().state());
        return error && !error->showMessage;
    }));
    settle();
    EXPECT_EQ(snackText(), "Exception: CRM is down");
    // Counts the alerts in the whole window, which would reveal a second message that the text
    // alone does not.
    EXPECT_EQ(window.findChildren<SnackBarAlert *>().size(), 1);
    ASSERT_TRUE(button("crmRetry"));
    QTest::mouseClick(button("crmRetry"), Qt::LeftButton);
    ASSERT_TRUE(waitForLoaded(digits));
    EXPECT_EQ(line("crmName"), "Iryna Petrivna Koval");
}

TEST_F(TessarInfoCRM, CloseReleasesTheChannelListener)
{
    // The fixture has its own marker listener on the channel, so the test compares with this count
    // and not with zero.
    const std::size_t before = listenersOnChannel();
    open(digits);
    ASSERT_TRUE(waitForLoaded(digits));
    EXPECT_EQ(listenersOnChannel(), before + 1);
    delete view;
    // Lets queued closing work run before the listeners are counted again.
    settle();
    EXPECT_EQ(listenersOnChannel(), before);
}

namespace {

// Puts the CRM and analytics parts together in the real page. The parts are built by callbacks, so
// both use the fixture's repositories.
class TessarInfoPage : public TessarInfoCRM {
protected:
    TessarInfoView *openPage(TessarInfoArgs args)
    {
        TessarInfoView::Parts parts{
            .crmInfo = [this](QWidget *parent, const QString &number) -> QWidget * {
                // Here the view belongs to the page and the member `view` stays null, so page
                // tests reach the parts through the page and not through line() or button().
                QWidget *crm = makeView(number);
                crm->setParent(parent);
                return crm;
            },
            .qelInfo = [this](QWidget *parent, const QString &clientId, const QString &number) -> QWidget * {
                // The analytics controller also needs settings and connectivity; its view gets the
                // virtual clock and zone through env.
                BlocHandle<TessarInfoQELBloc> bloc(new TessarInfoQELBloc(
                    {tessarInfo, settingsRepository, *channel, *connectivityRepository}, number, timers.source()));
                return new TessarInfoQELView(std::move(bloc), clientId, {urls, env}, parent);
            },
        };
        // Counting the calls instead of closing anything lets a test see that the back button
        // fires exactly once.
        auto *page = new TessarInfoView(std::move(args), parts, [this] { ++backs; });
        show(page);
        return page;
    }
    int backs = 0;
};

} // namespace

TEST_F(TessarInfoPage, EmptyNumberShowsOnlyTheAnalyticsPart)
{
    TessarInfoView *page = openPage({demo.knownClientId, QString()});
    // Without a number there is nothing to look up in the CRM, so the part is not built at all;
    // the search below confirms no such view sits elsewhere in the page.
    EXPECT_EQ(page->crmPart(), nullptr);
    EXPECT_FALSE(page->findChild<TessarInfoCRMView *>());
    auto *qel = qobject_cast<TessarInfoQELView *>(page->qelPart());
    ASSERT_TRUE(qel);
    // The client id alone is enough for the analytics to load.
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<TessarInfoQELLoadedState>(qel->bloc().state()); }));
    EXPECT_EQ(page->findChild<TrLabel *>()->english(), "Tessarin info");
    ASSERT_TRUE(page->findChild<SimplePage *>()->backButton());
    QTest::mouseClick(page->findChild<SimplePage *>()->backButton(), Qt::LeftButton);
    EXPECT_EQ(backs, 1);
}

TEST_F(TessarInfoPage, ShortNumberAndNoClientIdShowRetryAndNoTessarinInfoUntilTheCall)
{
    TessarInfoView *page = openPage({QString(), QStringLiteral("12345")});
    auto *crm = qobject_cast<TessarInfoCRMView *>(page->crmPart());
    auto *qel = qobject_cast<TessarInfoQELView *>(page->qelPart());
    ASSERT_TRUE(crm && qel);
    settle();
    EXPECT_TRUE(crm->content()->findChild<CustomButton *>("crmRetry"));
    // Without a client id the analytics have nothing to ask for yet, so they show the no-data view
    // while the CRM part offers its retry.
    EXPECT_EQ(qel->content()->objectName(), "NoDataView");
    // The call event brings the client id that the page was opened without, and its caller matches
    // the page's number; the analytics load from it.
    push("call", Json{{"clientId", demo.knownClientId.toStdString()}, {"caller", "12345"}, {"to", "101-201"}});
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<TessarInfoQELLoadedState>(qel->bloc().state()); }));
}

// Every text the caller-information parts show is translated in all five tables.
TEST(CallerInfoTranslations, EveryTextIsInEveryTable)
{
    // The lookup goes by the exact English text, capitals and colon included, so a text changed in
    // a view has to be changed here as well.
    const QStringList texts = {"All sessions",
                               "Answered",
                               "Busy",
                               "Campaign",
                               "Contact",
                               "Deal",
                               "Desktop",
                               "Details",
                               "Failed",
                               "Last page not available",
                               "Lead",
                               "Medium",
                               "Mobile",
                               "No answer",
                               "No data found for selected period",
                               "No tessarin info",
                               "Now",
                               "Referrer",
                               "Retry",
                               "Source",
                               "Tablet",
                               "Term",
                               "Tessarin info",
                               "Top 5 visited pages",
                               "Visits",
                               "calls",
                               "days",
                               "for",
                               "from:",
                               "to:"};
    for (const QString &lang : Translations::supportedLanguages()) {
        QString error;
        const auto table = Translations::readTable(QStringLiteral(":/assets/translations/%1.json").arg(lang), &error);
        // Stops at a table that cannot be read, which would otherwise show up as thirty missing
        // texts.
        ASSERT_TRUE(error.isEmpty()) << lang.toStdString();
        for (const QString &text : texts) {
            SCOPED_TRACE(lang.toStdString() + ": " + text.toStdString());
            auto it = table.find(text);
            // Has to stop the test, because the next line reads through the iterator.
            ASSERT_NE(it, table.end());
            // An entry made only of blanks counts as untranslated.
            EXPECT_FALSE(it->second.trimmed().isEmpty());
        }
    }
}
