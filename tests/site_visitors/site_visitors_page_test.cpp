// The site visitors page over its controller, the real repository and the fake service: empty
// replies, the rows (title, picture, link), the link opened only as a web address, and the menu.
#include "support/directory_bloc_fixture.h"

#include "bloc/clients_on_site/clients_on_site_bloc.h"
#include "bloc/clients_on_site/clients_on_site_rules.h"
#include "ui/widgets/page_frames.h"
#include "ui/widgets/popup_menu.h"
#include "ui/widgets/row_list.h"
#include "ui/widgets/tr_label.h"
#include "views/clients_on_site/clients_on_site_view.h"

#include <QAbstractButton>
#include <QTest>

using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

// Takes the expected text from ClientOnSite::getDuration, so the row check shows that the page
// uses the model's formatter and doesn't pin the wording of a duration.
QString visitorDuration(long long seconds)
{
    ClientOnSite visitor;
    visitor.sessionDuration = seconds;
    return visitor.getDuration();
}

// Records what the page sends outward. The callbacks store their arguments in the fields below, so
// a test clicks first and then reads the fields. They capture this, so a page must not be used
// after its fixture is gone.
class SiteVisitorsPageTest : public DirectoryBlocFixture {
protected:
    // openView passes voip.get() into the row actions, so the object has to be made before the
    // first page is opened.
    SiteVisitorsPageTest() { makeVoip(); }

    // Opens the page and waits until it has left its loading page. If that doesn't happen, the
    // EXPECT reports it and the view is still returned, which is why the callers assert the row
    // count or the empty page before they use it.
    ClientsOnSiteView *openView()
    {
        DirectoryRowActions actions;
        actions.context.voip = voip.get();
        actions.context.openCallView = [this](const QString &number) { callScreens << number; };
        actions.context.openSmsChat = [this](const SMSMessengerDialogChatArgs &args) { smsChats.push_back(args); };
        actions.setClipboard = [this](const QString &text) { clipboard = text; };
        actions.openTessarInfo = [this](const TessarInfoArgs &args) { tessarInfos.push_back(args); };
        auto *view = show(new ClientsOnSiteView(
            BlocHandle<ClientsOnSiteBloc>(new ClientsOnSiteBloc(visitors, connectivity, timers.source())),
            std::move(actions), launcher));
        EXPECT_TRUE(settle([view] { return view->pages()->currentWidget() != view->pages()->loadingPage(); }));
        return view;
    }

    RecordingUrlLauncher launcher;
    QStringList callScreens;
    std::vector<SMSMessengerDialogChatArgs> smsChats;
    std::vector<TessarInfoArgs> tessarInfos;
    QString clipboard;
};

} // namespace

TEST(SiteVisitorsRules, TheLinkOpensAsAWebAddressAndThePictureFollowsTheLastDigit)
{
    const std::pair<QString, QString> links[] = {
        {"alpha.example.com/pricing", "https://alpha.example.com/pricing"},
        {"http://alpha.example.com/a?b=1", "http://alpha.example.com/a?b=1"},
        {"https://alpha.example.com", "https://alpha.example.com"},
        {"javascript:alert(1)", "javascript:alert(1)"}, // kept, and refused by UriHelper
        {"", ""},
    };
    for (const auto &[page, target] : links)
        EXPECT_EQ(clients_on_site_rules::pageLinkTarget(page), target) << page.toStdString();

    ClientOnSite visitor;
    visitor.phone = QStringLiteral("+38 (044) 123-45-67");
    EXPECT_EQ(clients_on_site_rules::avatarPicture(visitor), ":/assets/images/user/user_7.svg");
}

// Nobody on the site can arrive as {} or as [], and both have to lead to the empty page.
TEST_F(SiteVisitorsPageTest, AnEmptyObjectOrListIsEveryoneResting)
{
    for (const FakeJson &empty : {FakeJson::object(), FakeJson::array()}) {
        fake.onRpc(QStringLiteral("getRealtimeUsers"), FakeReply::result(empty), QStringLiteral("/jyx-pi/api/start"));
        // Drops the cached visitors. Without this the second round could be served from the first
        // round's reply, and the array would go untested.
        visitors.dispose();
        ClientsOnSiteView *view = openView();
        ASSERT_TRUE(view->emptyPage()) << empty.dump();
        EXPECT_EQ(view->emptyPage()->textLabel()->english(), "Everyone is resting.");
        // Each round opens a page of its own, so this one goes before the repository is emptied
        // again.
        delete view;
    }
}

TEST_F(SiteVisitorsPageTest, RowsShowNameOrPhoneTheLinkAndTheMenuActs)
{
    ClientsOnSiteView *view = openView();
    RowListView *list = view->list();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->rows()->row(0).title, "Olena Kovalenko");
    EXPECT_EQ(list->rows()->row(0).picture, ":/assets/images/user/user_7.svg");
    EXPECT_EQ(list->rows()->row(0).linkUrl, "https://alpha.example.com/pricing");
    EXPECT_EQ(list->rows()->row(0).secondDetail, visitorDuration(312));
    EXPECT_EQ(list->rows()->row(1).title, "+1 (415) 555 0123") << "no name: the formatted phone";

    // geometryOf gives the areas of a row in viewport coordinates, so the click is sent to the
    // viewport at that point.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->geometryOf(0).link.center());
    ASSERT_EQ(launcher.opened.size(), 1u);
    EXPECT_EQ(launcher.opened[0], QUrl("https://alpha.example.com/pricing"));

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->geometryOf(1).menu.center());
    auto *menu = list->viewport()->findChild<PopupMenu *>();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->keys(), QStringList({"Call", "Send SMS", "Tessarin info", "Copy"}));
    EXPECT_EQ(menu->line("Tessarin info")->text(), "No tessarin info");
    EXPECT_TRUE(menu->line("Tessarin info")->isEnabled()) << "the page has the number to show";
    QTest::mouseClick(menu->line("Call"), Qt::LeftButton);
    settleVoip();
    // The number is dialled as +14155550123, without the blanks and brackets of the title. The
    // single entry in callScreens means the call screen was opened exactly once.
    EXPECT_EQ(stack().placed, QStringList({"+14155550123"}));
    EXPECT_EQ(callScreens, QStringList({""}));
    drain();

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->geometryOf(1).menu.center());
    // findChild returns one match, so this lookup relies on the first menu no longer being a child
    // of the viewport.
    menu = list->viewport()->findChild<PopupMenu *>();
    ASSERT_TRUE(menu);
    QTest::mouseClick(menu->line("Tessarin info"), Qt::LeftButton);
    ASSERT_EQ(tessarInfos.size(), 1u);
    EXPECT_EQ(tessarInfos[0], (TessarInfoArgs{"", "+14155550123"}));
}

// With the SIP server out of reach the menu's "Call" is refused with the dialer's message and opens no
// call screen (at the limit of calls the screen still opens on the running calls).
TEST_F(SiteVisitorsPageTest, ACallWithoutTheSipTransportIsRefusedWithTheDialersMessage)
{
    dropSipTransport();
    ClientsOnSiteView *view = openView();
    RowListView *list = view->list();
    ASSERT_EQ(list->count(), 2);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->geometryOf(1).menu.center());
    auto *menu = list->viewport()->findChild<PopupMenu *>();
    ASSERT_TRUE(menu);
    QTest::mouseClick(menu->line("Call"), Qt::LeftButton);
    // The refusal is awaited first, because an empty callScreens proves nothing while the call
    // attempt is still under way.
    settleVoip();
    expectRefusedWithoutConnection();
    EXPECT_TRUE(callScreens.isEmpty());
}

TEST_F(SiteVisitorsPageTest, ALinkThatIsNotAWebAddressIsNotOpened)
{
    FakeJson result = FakeSiteVisitors{}.visitorsJson();
    // Only the page of "v-9f2" is changed. The server's order makes it row 0, the row clicked
    // below. The visitor is still listed, and it is the opening of the address that is refused.
    result["v-9f2"]["current_page"] = "javascript:alert(1)";
    fake.onRpc(QStringLiteral("getRealtimeUsers"), FakeReply::result(result), QStringLiteral("/jyx-pi/api/start"));
    ClientsOnSiteView *view = openView();
    RowListView *list = view->list();
    ASSERT_EQ(list->count(), 2);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->geometryOf(0).link.center());
    EXPECT_TRUE(launcher.opened.empty());
}
