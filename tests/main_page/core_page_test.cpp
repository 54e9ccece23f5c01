// The main page's views over the real main and call controllers: the top menu, the navigation
// bar, the banners and snack bars, the close dialog, the language switch, the update sheet and
// the About page.
#include "support/core_page_fixture.h"

#include "bloc/core/core_navigation_menu.h"
#include "core/translations.h"
#include "ui/buttons/hyperlink_button.h"
#include "ui/notifications/snack_bar.h"
#include "ui/widgets/page_frames.h"
#include "views/about/about_view.h"
#include "views/core/core_close_app_dialog_view.h"
#include "views/core/core_header_view.h"
#include "views/core/core_navigation_bar_view.h"
#include "views/core/core_notifications_view.h"
#include "views/core/core_page.h"
#include "views/core/need_to_update_notification_modal_view.h"
#include "views/dialer/dialer_view.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

// Shows the main page in a window over a settled session and drives it as a user would, by clicks,
// keys and window events, or by adding events to the main controller. The controller changes its
// state and the views follow, so tests call settlePage() after an event before they look, and then
// advance() to move fades, slides and delays along. What would leave the page, such as opening
// settings, signing out or closing, is only counted or noted by name in this class. The plain TEST
// cases between need no page and check the tables and rules the views draw from.
class CorePageTest : public CorePageFixture {
protected:
    // The page in the host holds callbacks that use the members declared below. Those members are
    // destroyed before the base class and its host, so the host has to go first. English is set
    // again because one test switches the language and others compare English texts.
    ~CorePageTest() override
    {
        host.reset();
        translations.setLanguage(QStringLiteral("en"));
    }

    // The page over a settled session, in a 400 x 710 window with its snack-bar host.
    void openPage(bool debugMode = false)
    {
        ASSERT_TRUE(startAndSettle());
        // The callbacks capture this fixture and write to its members, so a test can read
        // afterwards which way out was taken and how often.
        CorePageLinks links{
            .launcher = launcher,
            .downloadUrl = QStringLiteral("https://site.test/download/"),
            .termsOfUseUrl = QStringLiteral("https://site.test/terms-of-use/"),
            .supportChatUrl = QStringLiteral("https://site.test#chat_link"),
            .buildName = QStringLiteral("linux merrow-desk 1.2.3 main 0123456"),
            .debugMode = debugMode,
            .time = timers.source(),
            .switchLanguage = [this](const QString &lang) { translations.setLanguage(lang); },
            .pushPage =
                [this](QWidget *p, const QString &name) {
                    pushed << name;
                    // Takes ownership of the pushed page, which has no parent here, and deletes
                    // the one pushed before it.
                    pushedPage.reset(p);
                },
            .popPage = [this] { popped++; },
            .openSettings = [this] { pushed << QStringLiteral("SettingsView"); },
            .openDebug = [this] { pushed << QStringLiteral("DebugView"); },
            .logout = [this] { loggedOut++; },
            .closeApp = [this] { closed++; },
        };
        showPage(std::move(links));
    }
    // Clicks the avatar button and returns its popup. The tests call it again for each choice and
    // do not keep the earlier popup.
    CoreTopMenuPopup *openMenu()
    {
        page->header()->menuButton()->click();
        return page->header()->menuButton()->menu();
    }
    BannerSwitcher *banner(CoreBanner which) const { return page->notifications()->switcher(which); }
    QString snackText() const
    {
        // With no snack bar up this gives an empty string, so a comparison with "" checks that
        // none is shown.
        SnackBar *bar = SnackBarHost::of(host.get())->current();
        return bar ? bar->text() : QString();
    }
    // Counts how often a name stands in the recorded sequence. Tests take the count before an
    // action and expect one more after it, which also works where the state ends up unchanged.
    int logged(const QString &message) const { return int(sequence.count(message)); }

    Translations translations;
    std::unique_ptr<QWidget> pushedPage;
    QStringList pushed;
    int popped = 0;
    int loggedOut = 0;
    int closed = 0;
};

} // namespace

TEST(CoreTopMenuItems, HoldTheirLinesInOrderAndDebugOnlyInDebugMode)
{
    // Turns the menu into a list of keys with "-" for a divider, so that one comparison covers the
    // lines, their order and the places of the dividers.
    const auto keys = [](bool debug) {
        QStringList list;
        for (const CoreTopMenuItem &item : CoreTopMenu::items(debug))
            list << (item.kind == CoreTopMenuItem::Kind::divider ? QStringLiteral("-") : item.key);
        return list;
    };
    const QStringList plain{"profile", "-",        "online",  "dnd1h", "dnd1d", "dnd",
                            "-",       "Settings", "Support", "About", "Logout"};
    EXPECT_EQ(keys(false), plain);
    // Debug mode adds one line at the very end and moves nothing else.
    EXPECT_EQ(keys(true), plain + QStringList{"Debug"});
    EXPECT_EQ(CoreTopMenu::items(false).back().color, QColor::fromRgba(0xFFEB5757)); // Logout is red
}

// dnd1h and dnd1d share the orange. With dnd1h current, dnd1d must still be grey, which shows that
// the choice goes by the status and not by the colour.
TEST(CoreTopMenuItems, OnlyTheCurrentAvailabilityTakesItsColour)
{
    const QColor grey = QColor::fromRgba(0xFF979797);
    const QColor orange = QColor::fromRgba(0xFFF2994A);
    // A key missing from the map would give an invalid colour, which equals neither grey nor
    // orange, so a lost menu line fails here as well.
    std::map<QString, QColor> colours;
    for (const CoreTopMenuItem &item : CoreTopMenu::items(false))
        if (item.status)
            colours[item.key] = CoreTopMenu::iconColor(item, AppStatus::dnd1h);
    EXPECT_EQ(colours["dnd1h"], orange);
    EXPECT_EQ(colours["online"], grey);
    EXPECT_EQ(colours["dnd1d"], grey);
    EXPECT_EQ(colours["dnd"], grey);
    EXPECT_EQ(CoreTopMenu::statusColor(AppStatus::online), QColor::fromRgba(0xFF4BAE50));
    EXPECT_EQ(CoreTopMenu::statusColor(AppStatus::dnd1d), orange);
    EXPECT_EQ(CoreTopMenu::statusColor(AppStatus::dnd), QColor::fromRgba(0xFFEB5757));
}

TEST(CoreBannerRules, OneBannerPerCause)
{
    using T = KamailioTransportStatus;
    // One row of inputs and the banners they should give. Flags that a row does not name are
    // false, so each row also states which banners must stay away.
    struct Case {
        bool internet;
        T transport;
        NewVersionSeverity severity;
        bool deviceError;
        CoreBanners expected;
    };
    // In the third row the transport still reads connected, yet the SIP server banner is expected
    // along with the internet one. The two severities tried both give the same flag and differ
    // only in the colour checked below.
    const std::vector<Case> cases{
        {true, T::connected, NewVersionSeverity::none, false, {}},
        {true, T::disconnected, NewVersionSeverity::none, false, {.pbx = true}},
        {false, T::connected, NewVersionSeverity::none, false, {.pbx = true, .internet = true}},
        {true, T::connected, NewVersionSeverity::minor, false, {.newVersion = true}},
        {true, T::connected, NewVersionSeverity::critical, false, {.newVersion = true}},
        {true, T::connected, NewVersionSeverity::none, true, {.audio = true}},
    };
    // Each row starts from a fresh state, so nothing carries over from the row before. The
    // transport is handed over separately, as the second argument.
    for (const Case &c : cases) {
        CoreState state;
        state.isInternetAvailable = c.internet;
        state.newVersionSeverity = c.severity;
        state.mediaDeviceAccessError = c.deviceError;
        EXPECT_EQ(visibleBanners(state, c.transport), c.expected)
            << c.internet << " " << int(c.transport) << " " << int(c.severity) << " " << c.deviceError;
    }
    EXPECT_EQ(newVersionColor(NewVersionSeverity::minor), QColor::fromRgba(0xFF4CAF50));
    EXPECT_EQ(newVersionColor(NewVersionSeverity::major), QColor::fromRgba(0xFFFF9800));
    EXPECT_EQ(newVersionColor(NewVersionSeverity::critical), QColor::fromRgba(0xFFF44336));
}

TEST(CoreNavigationBadges, NoneForZeroOrAbsentTheNumberOtherwise)
{
    // Index 0 has a count, index 1 has a zero and index 3 has no entry; the last two must give the
    // same answer.
    const std::map<int, int> counts{{0, 12}, {1, 0}};
    EXPECT_EQ(CoreNavigationMenu::badgeCount(counts, 0), 12);
    EXPECT_EQ(CoreNavigationMenu::badgeCount(counts, 1), 0);
    EXPECT_EQ(CoreNavigationMenu::badgeCount(counts, 3), 0);
    CoreNavigationBarItem item(0);
    // Zero and a negative count both clear the text. One item is used throughout, so each value
    // must replace what the one before it showed.
    for (const auto &[count, text] : std::vector<std::pair<int, QString>>{{0, ""}, {-1, ""}, {1, "1"}, {12, "12"}}) {
        item.setBadge(count);
        EXPECT_EQ(item.badgeText(), text) << count;
    }
    EXPECT_EQ(CoreNavigationMenu::getItemByNavigationIndex(4).activeIcon,
              ":/assets/images/icon_menu/icon_menu_employees_active.svg");
    // Index 4, read just above, is the last valid one, so 5 is the first value outside the range
    // and raises an exception instead of giving a default item.
    EXPECT_THROW(CoreNavigationMenu::getItemByNavigationIndex(5), std::out_of_range);
}

TEST_F(CorePageTest, TheMenuFollowsTheAvailabilityAndPicksWhatItSays)
{
    // Set before the page is opened, because the session takes its availability from the stored
    // user as it starts.
    users().setUser(signedInUser(AppStatus::dnd1h, clock.now().addSecs(600)));
    openPage();
    EXPECT_EQ(page->header()->menuButton()->avatar()->ringColor(), QColor::fromRgba(0xFFF2994A));
    CoreTopMenuPopup *menu = openMenu();
    ASSERT_TRUE(menu);
    // The popup's keys leave out the profile line and the two dividers, so the 11 lines of the
    // item list become 8 here.
    EXPECT_EQ(menu->keys(), (QStringList{"online", "dnd1h", "dnd1d", "dnd", "Settings", "Support", "About", "Logout"}));
    EXPECT_EQ(menu->item("dnd1h")->property("iconColor").value<QColor>(), QColor::fromRgba(0xFFF2994A));
    EXPECT_EQ(menu->item("online")->property("iconColor").value<QColor>(), QColor::fromRgba(0xFF979797));
    EXPECT_EQ(menu->profileStatus()->text(), appStatusText(AppStatus::dnd1h));
    EXPECT_EQ(menu->profileStatus()->palette().color(QPalette::WindowText), QColor::fromRgba(0xFFF2994A));

    // The same availability again starts its hour anew.
    const int before = logged("CoreBloc:_userSetAppStatusCoreEvent");
    menu->item("dnd1h")->click();
    settlePage();
    EXPECT_EQ(logged("CoreBloc:_userSetAppStatusCoreEvent"), before + 1);
    EXPECT_EQ(coreBloc->state().appStatus, AppStatus::dnd1h);

    openMenu()->item("dnd")->click();
    settlePage();
    EXPECT_EQ(page->header()->menuButton()->avatar()->ringColor(), QColor::fromRgba(0xFFEB5757));

    openMenu()->item("Settings")->click();
    openMenu()->item("Logout")->click();
    openMenu()->item("Support")->click();
    // Support goes to the launcher and Logout to its own callback, so only Settings appears among
    // the pushed names.
    EXPECT_EQ(pushed, QStringList{"SettingsView"});
    EXPECT_EQ(loggedOut, 1);
    ASSERT_FALSE(launcher.opened.empty());
    EXPECT_EQ(launcher.opened.back().toString(), "https://site.test#chat_link");
}

TEST_F(CorePageTest, DebugModeAddsDebugAndALongNameIsCut)
{
    User user = signedInUser();
    user.username = QStringLiteral("Maximilian Alexander Featherstonehaugh-Cholmondeley");
    users().setUser(user);
    openPage(true);
    CoreTopMenuPopup *menu = openMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->keys().last(), "Debug");
    EXPECT_TRUE(menu->profileName()->text().endsWith(QStringLiteral("…")));
    // The width is measured in the label's own font, since the limit is one of pixels and not of
    // characters. The ellipsis has to fit inside it too.
    EXPECT_LE(menu->profileName()->fontMetrics().horizontalAdvance(menu->profileName()->text()),
              CoreTopMenuPopup::nameWidth);
    menu->item("Debug")->click();
    EXPECT_EQ(pushed, QStringList{"DebugView"});
}

TEST_F(CorePageTest, TheBarShowsBadgesAndTapsNavigateEvenToTheCurrentPage)
{
    openPage();
    EXPECT_EQ(coreBloc->state().navigationIndex, 2); // the header lands on the dialer
    EXPECT_TRUE(page->navigationBar()->item(2)->isCurrent());
    EXPECT_EQ(page->fragment()->currentIndex(), 2);
    EXPECT_EQ(page->header()->title()->text(), "Dialer");

    // The click travels through the controller: it changes navigationIndex, and the page shown,
    // the title and the marked item all follow from that.
    QTest::mouseClick(page->navigationBar()->item(4), Qt::LeftButton);
    settlePage();
    EXPECT_EQ(coreBloc->state().navigationIndex, 4);
    EXPECT_EQ(page->fragment()->currentIndex(), 4);
    EXPECT_EQ(page->header()->title()->text(), "Contact book");
    EXPECT_TRUE(page->navigationBar()->item(4)->isCurrent());
    EXPECT_FALSE(page->navigationBar()->item(2)->isCurrent());

    // Tapping the current page leaves the index at 4, so the test counts handler runs to see that
    // the tap was still passed on.
    const int before = logged("CoreBloc:_coreNavigatePage");
    QTest::mouseClick(page->navigationBar()->item(4), Qt::LeftButton);
    settlePage();
    EXPECT_EQ(logged("CoreBloc:_coreNavigatePage"), before + 1);
    EXPECT_EQ(coreBloc->state().navigationIndex, 4);
    // The expected text is worked out from the live state instead of fixed numbers. The map is
    // read with at() only where the badge count is above zero, which means the entry exists.
    for (int index = 0; index < CoreNavigationMenu::pageCount; ++index)
        EXPECT_EQ(page->navigationBar()->item(index)->badgeText(),
                  CoreNavigationMenu::badgeCount(coreBloc->state().navigationMenuNotifyValues, index) > 0
                      ? QString::number(coreBloc->state().navigationMenuNotifyValues.at(index))
                      : QString());
}

TEST_F(CorePageTest, BannersFadeInAndOutOnTheirOwnTimes)
{
    openPage();
    for (CoreBanner b : {CoreBanner::pbx, CoreBanner::internet, CoreBanner::newVersion, CoreBanner::audio})
        EXPECT_TRUE(banner(b)->isHidden()) << int(b);
    // With no banner showing, the view takes no room on the page.
    EXPECT_EQ(page->notifications()->height(), 0);

    // Internet lost: the SIP server banner is up within 100 ms, the internet one over 2 s, on top.
    coreBloc->add(InternetNotAvailableEvent{});
    settlePage();
    advance(100ms);
    EXPECT_DOUBLE_EQ(banner(CoreBanner::pbx)->opacity(), 1.0);
    // 100 ms is a twentieth of the 2 s fade, which at an even pace would be an opacity of 0.05;
    // the limit of 0.2 leaves room for a different curve.
    EXPECT_LT(banner(CoreBanner::internet)->opacity(), 0.2);
    // Brings the time since the change to 100 + 1900 = 2000 ms, the end of the slow fade.
    advance(1900ms);
    EXPECT_DOUBLE_EQ(banner(CoreBanner::internet)->opacity(), 1.0);
    EXPECT_GT(page->notifications()->height(), 0);
    // Qt paints sibling widgets in the order of the child list, so the later one lies on top.
    EXPECT_GT(page->notifications()->children().indexOf(banner(CoreBanner::internet)),
              page->notifications()->children().indexOf(banner(CoreBanner::pbx)));

    // Back: the internet banner leaves within 100 ms, the SIP server one over 2 s.
    coreBloc->add(InternetAvailableEvent{});
    settlePage();
    advance(100ms);
    EXPECT_TRUE(banner(CoreBanner::internet)->isHidden());
    EXPECT_FALSE(banner(CoreBanner::pbx)->isHidden());
    // After 100 ms of a 2 s fade-out at an even pace the opacity would be 0.95, so the slow banner
    // is still almost solid while the other is already gone.
    EXPECT_GT(banner(CoreBanner::pbx)->opacity(), 0.8);
    advance(1900ms);
    EXPECT_TRUE(banner(CoreBanner::pbx)->isHidden());

    // The SIP transport down alone shows the SIP server banner.
    sipStacks.last().reportTransport(sip::SipTransportStateKind::disconnected);
    settlePage();
    advance(100ms);
    EXPECT_FALSE(banner(CoreBanner::pbx)->isHidden());
    EXPECT_TRUE(banner(CoreBanner::internet)->isHidden());

    // Each severity has its colour; none takes the banner away.
    for (auto [severity, colour] :
         std::vector<std::pair<NewVersionSeverity, QRgb>>{{NewVersionSeverity::minor, 0xFF4CAF50},
                                                          {NewVersionSeverity::major, 0xFFFF9800},
                                                          {NewVersionSeverity::critical, 0xFFF44336}}) {
        // The banner is already up on the second and third pass, so these also check that a change
        // of severity recolours it in place.
        coreBloc->add(NewerVersionIsAvailableEvent{severity});
        settlePage();
        advance(100ms);
        EXPECT_DOUBLE_EQ(banner(CoreBanner::newVersion)->opacity(), 1.0);
        EXPECT_EQ(page->notifications()->versionBanner()->color(), QColor::fromRgba(colour));
    }
    coreBloc->add(NewerVersionIsAvailableEvent{NewVersionSeverity::none});
    settlePage();
    // The new version banner leaves over the slow time, so the test waits the full 2 s before it
    // expects it hidden.
    advance(2000ms);
    EXPECT_TRUE(banner(CoreBanner::newVersion)->isHidden());

    // No audio device: the audio banner, independent of the one-shot snack bar.
    audio.removeAll();
    coreBloc->add(CoreChangeAudioDeviceEvent{true});
    settlePage();
    advance(100ms);
    EXPECT_TRUE(coreBloc->state().mediaDeviceAccessError);
    EXPECT_FALSE(banner(CoreBanner::audio)->isHidden());
}

// The version notice never hides a fault: it has a strip of its own under the SIP server, internet
// and audio banners, and the view is as high as both strips.
TEST_F(CorePageTest, TheVersionBannerStacksUnderTheFaultBanners)
{
    openPage();
    coreBloc->add(NewerVersionIsAvailableEvent{NewVersionSeverity::minor});
    coreBloc->add(InternetNotAvailableEvent{});
    settlePage();
    advance(2000ms);
    CoreNotificationsView *view = page->notifications();
    // Gives the rectangle of a banner in the coordinates of the whole view, so that banners inside
    // different switchers can be compared.
    const auto shownRect = [view](CoreBanner which) {
        QWidget *shown = view->switcher(which)->banner();
        return QRect(shown->mapTo(view, QPoint(0, 0)), shown->size());
    };
    const QRect internet = shownRect(CoreBanner::internet);
    const QRect version = shownRect(CoreBanner::newVersion);
    ASSERT_FALSE(banner(CoreBanner::internet)->isHidden());
    ASSERT_FALSE(banner(CoreBanner::newVersion)->isHidden());
    EXPECT_GT(internet.height(), 0);
    EXPECT_GT(version.height(), 0);
    EXPECT_FALSE(internet.intersects(version));
    EXPECT_EQ(internet.top(), 0);
    // QRect::bottom() is top + height - 1. A banner 40 high at 0 has its bottom at 39, so the next
    // one starts at 40, with neither a gap nor an overlap.
    EXPECT_EQ(version.top(), internet.bottom() + 1);
    EXPECT_EQ(view->height(), internet.height() + version.height());

    // The internet back and the SIP server reached: the version banner moves up to the top.
    coreBloc->add(InternetAvailableEvent{});
    settlePage();
    advance(2000ms);
    ASSERT_TRUE(banner(CoreBanner::internet)->isHidden());
    ASSERT_TRUE(banner(CoreBanner::pbx)->isHidden());
    // Lets the layout react to the hidden banners before positions and heights are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(shownRect(CoreBanner::newVersion).top(), 0);
    EXPECT_EQ(view->height(), shownRect(CoreBanner::newVersion).height());
}

TEST_F(CorePageTest, OneShotResultsGiveOneSnackBarEachAndAreReset)
{
    openPage();
    coreBloc->add(CoreSelectAudioDeviceErrorEvent{});
    settlePage();
    EXPECT_EQ(snackText(), "An error occurred while changing one of the audio devices");
    // The flag is cleared once the message is up; if it stayed set, a later state change could
    // show the same message again.
    EXPECT_FALSE(coreBloc->state().isSelectAudioDeviceError);
    // Clears the host first, so that the next text found there can only come from the next event.
    SnackBarHost::of(host.get())->dismissCurrent();
    settlePage();
    EXPECT_EQ(snackText(), "");

    coreBloc->add(CoreSaveSettingsToCloudEvent{true});
    // The save is answered in its own time, so the page is settled again on each try until the
    // text appears.
    EXPECT_TRUE(waitUntil([this] {
        settlePage();
        return snackText() == "Settings saved successfully";
    }));
    // The result is an optional, and being reset means empty; false would be a result of its own.
    EXPECT_FALSE(coreBloc->state().isSaveSettingsToCloudSuccess.has_value());

    // The service did not take the new availability: the manager hears of it.
    demo.api().onRpc(QStringLiteral("catchJyxSipStatus"), FakeReply::httpStatus(500));
    coreBloc->add(UserSetAppStatusCoreEvent{AppStatus::dnd});
    EXPECT_TRUE(waitUntil([this] {
        settlePage();
        return snackText() == "Your status could not be updated. Trying again.";
    }));
    EXPECT_FALSE(coreBloc->state().isAppStatusReportFailed);
}

TEST_F(CorePageTest, CloseWithoutCallsClosesAtOnceAndOnlyOneDialogShows)
{
    openPage();
    window.pressClose();
    settlePage();
    CoreCloseAppDialogView *view = page->closeDialog();
    ASSERT_TRUE(view->dialog());
    EXPECT_TRUE(view->isDialogShown());
    // Kept so that the pointer comparison can tell the same dialog from a new one that looks
    // alike.
    CoreCloseAppDialog *first = view->dialog();

    // A second request while it is up opens no second dialog.
    window.pressClose();
    settlePage();
    EXPECT_EQ(view->dialog(), first);
    EXPECT_EQ(host->findChildren<CoreCloseAppDialog *>().size(), 1);

    // "No", then the close button again: the dialog comes back.
    first->findChild<QAbstractButton *>(QStringLiteral("noButton"))->click();
    settlePage();
    // Widgets released with deleteLater() go only when this event is delivered. Sending it here
    // keeps the old dialog out of the later count.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(coreBloc->state().closeWindows);
    EXPECT_FALSE(view->isDialogShown());
    // Answering "No" resets the request in the state and never reaches the close callback.
    EXPECT_EQ(closed, 0);
    window.pressClose();
    settlePage();
    ASSERT_TRUE(view->dialog());
    EXPECT_EQ(host->findChildren<CoreCloseAppDialog *>().size(), 1);

    view->dialog()->findChild<QAbstractButton *>(QStringLiteral("yesButton"))->click();
    settlePage();
    // With no call running, the confirmation alone is enough for the page to close, and it does so
    // once.
    EXPECT_TRUE(coreBloc->state().confirmedCloseWindows);
    EXPECT_EQ(closed, 1);
}

TEST_F(CorePageTest, CloseDuringTwoCallsWaitsUntilTheSecondHasEnded)
{
    openPage();
    FakeSipStack &stack = sipStacks.last();
    std::vector<std::shared_ptr<FakeSipCall>> calls;
    for (const char *id : {"c1", "c2"}) {
        auto call = std::make_shared<FakeSipCall>(QString::fromLatin1(id), sip::SipCallDirection::incoming,
                                                  QStringLiteral("48600") + QString::fromLatin1(id));
        // Reporting the call to the SIP stack puts it into the call controller's map, which is
        // what the page has to wait on.
        stack.report(call, sip::SipCallStateKind::initiation, 0, sip::SipOriginator::remote);
        calls.push_back(call);
    }
    settlePage();
    ASSERT_EQ(voipBloc->state().calls().size(), 2);

    window.pressClose();
    settlePage();
    ASSERT_TRUE(page->closeDialog()->dialog());
    // What the page had done each time the call map shrank, from the two calls.
    std::vector<std::pair<int, int>> seen{{voipBloc->state().calls().size(), closed}}; // calls left, closes
    // Several state changes can carry the same number of calls, so a pair is added only when the
    // number differs from the last one.
    QObject::connect(voipBloc, &BlocBase::stateChanged, page, [&] {
        const int left = voipBloc->state().calls().size();
        if (seen.empty() || seen.back().first != left)
            seen.emplace_back(left, closed);
    });
    page->closeDialog()->dialog()->findChild<QAbstractButton *>(QStringLiteral("yesButton"))->click();
    settlePage();
    EXPECT_TRUE(coreBloc->state().confirmedCloseWindows);
    EXPECT_TRUE(voipBloc->state().calls().isEmpty());
    // Still one call: not closed; the second gone: closed, once.
    const std::vector<std::pair<int, int>> expected{{2, 0}, {1, 0}, {0, 0}};
    // At the moment the count reaches 0 this listener still sees no close, hence {0, 0}. The close
    // follows, and by the end of settling there has been exactly one.
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(closed, 1);
}

// However the dialog went away during a call (Escape straight to its window, without a click
// first, among them), the next close request shows it again, and it stays until answered.
TEST_F(CorePageTest, ALaterCloseAlwaysShowsTheDialogAgainHoweverTheLastWasDismissed)
{
    openPage();
    auto call =
        std::make_shared<FakeSipCall>(QStringLiteral("c1"), sip::SipCallDirection::incoming, QStringLiteral("48600c1"));
    sipStacks.last().report(call, sip::SipCallStateKind::initiation, 0, sip::SipOriginator::remote);
    settlePage();
    ASSERT_EQ(voipBloc->state().calls().size(), 1);
    CoreCloseAppDialogView *view = page->closeDialog();
    // Asks to close and tells whether the dialog is really up: it exists, is visible, and both the
    // view and the controller's state agree. The null check comes first because the other tests go
    // through the pointer.
    const auto askToClose = [&] {
        window.pressClose();
        settlePage();
        advance(200ms); // nothing takes the question back after a while
        settlePage();
        return view->dialog() && view->dialog()->isVisible() && view->isDialogShown() && coreBloc->state().closeWindows;
    };
    // The ways a dialog can go away without a "Yes". The first sends the key to the native window
    // and the second to the widget itself, so they take different routes into Qt.
    const struct {
        const char *name;
        std::function<void(CoreCloseAppDialog *)> dismiss;
    } dismissals[] = {
        {"Escape to its window, no click first",
         [](CoreCloseAppDialog *d) { QTest::keyClick(d->windowHandle(), Qt::Key_Escape); }},
        {"Escape to the dialog", [](CoreCloseAppDialog *d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"closed by the window manager", [](CoreCloseAppDialog *d) { d->close(); }},
        {"hidden by the window manager", [](CoreCloseAppDialog *d) { d->hide(); }},
        {"No", [](CoreCloseAppDialog *d) { d->findChild<QAbstractButton *>(QStringLiteral("noButton"))->click(); }},
    };
    for (const auto &d : dismissals) {
        SCOPED_TRACE(d.name);
        // From the second pass on, this also proves that the dismissal before it left the page
        // able to ask again.
        ASSERT_TRUE(askToClose());
        d.dismiss(view->dialog());
        settlePage();
        // The dismissed dialog has to be really gone before the next request, or the two could be
        // confused.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        advance(200ms);
        settlePage();
        EXPECT_FALSE(coreBloc->state().closeWindows);
        EXPECT_FALSE(view->isDialogShown());
        // The window answers again: the avatar menu opens.
        CoreTopMenuPopup *menu = openMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(waitUntil([&] { return menu->isVisible(); }, 2s));
        // An open popup would take the input meant for the window in the next pass.
        menu->hide();
        settlePage();
    }
    ASSERT_TRUE(askToClose());
    // After five dismissals only the dialog just opened is left; none of the earlier ones stayed
    // in the host.
    EXPECT_EQ(host->findChildren<CoreCloseAppDialog *>().size(), 1);
    // None of the ways of dismissing the dialog may count as a "Yes".
    EXPECT_EQ(closed, 0);
}

TEST_F(CorePageTest, ALanguageChangeRetranslatesAndLandsOnTheDialer)
{
    openPage();
    // Leaves the dialer first; otherwise the landing on index 2 after the language change would
    // prove nothing.
    QTest::mouseClick(page->navigationBar()->item(1), Qt::LeftButton);
    settlePage();
    EXPECT_EQ(page->header()->title()->text(), "Call History");

    Settings settings = services.get<SettingsDataProvider>().getSettings().value_or(Settings::defaultState());
    settings.applicationSettings.lang = QStringLiteral("ru");
    // The event carries no settings of its own, so the new language has to be stored before it is
    // added.
    services.get<SettingsDataProvider>().setSettings(settings);
    coreBloc->add(ApplyAppSettingsEvent{});
    settlePage();
    EXPECT_EQ(translations.language(), "ru");
    EXPECT_EQ(coreBloc->state().navigationIndex, 2);
    EXPECT_EQ(page->header()->title()->text(), translations.translate(nullptr, "Dialer"));
    // translate() gives back the source text when it has no translation, so the equality alone
    // could pass with nothing translated. This check rules that out.
    EXPECT_NE(page->header()->title()->text(), "Dialer");
    EXPECT_EQ(page->navigationBar()->item(1)->toolTip(), translations.translate(nullptr, "Call History"));
    EXPECT_NE(page->navigationBar()->item(1)->toolTip(), "Call History");
    // The banner is hidden at this point; its text has to change all the same, so that it is right
    // when it next appears.
    auto *pbxText = banner(CoreBanner::pbx)->banner()->findChild<QLabel *>(QStringLiteral("text"));
    EXPECT_EQ(pbxText->text(), translations.translate(nullptr, "Unable to establish connection with PBX servers"));
}

TEST_F(CorePageTest, EachCriticalAnswerRaisesTheUpdateSheetOnce)
{
    openPage();
    NeedToUpdateNotificationModal *modal = page->updateSheet();
    // Sends one version answer and lets the page take it in. Two critical answers carry the same
    // severity, so the time is what differs between them.
    const auto check = [this](NewVersionSeverity severity) {
        clock.advance(1s); // each answer comes at its own time
        coreBloc->add(NewerVersionIsAvailableEvent{severity});
        settlePage();
    };
    check(NewVersionSeverity::major);
    // A major version gets a banner only; the sheet is kept for critical ones.
    EXPECT_EQ(modal->raised(), 0);
    check(NewVersionSeverity::critical);
    ASSERT_EQ(modal->raised(), 1);
    ASSERT_TRUE(modal->sheet());
    // The sheet is in its final place at the top only after its slide has run.
    advance(UpdateSheet::kSlide);
    EXPECT_EQ(modal->sheet()->geometry().top(), 0);

    modal->sheet()->findChild<QAbstractButton *>(QStringLiteral("laterButton"))->click();
    // The button starts the slide out, the sheet asks for its deletion at the end of it, and the
    // next step carries the deletion out. Until then sheet() would still return it.
    advance(UpdateSheet::kSlide);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(modal->sheet());

    check(NewVersionSeverity::critical);
    // The counter covers the whole life of the page, so a second sheet makes it 2, not 1.
    EXPECT_EQ(modal->raised(), 2);
    advance(UpdateSheet::kSlide);
    modal->sheet()->findChild<QAbstractButton *>(QStringLiteral("updateButton"))->click();
    ASSERT_FALSE(launcher.opened.empty());
    EXPECT_EQ(launcher.opened.back().toString(), "https://site.test/download/");
    advance(UpdateSheet::kSlide);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(modal->sheet());
}

// The sheet slides out and deletes itself at once; a download link that could not be opened is
// still reported, on the main page, for the alert's whole time.
TEST_F(CorePageTest, TheUpdateSheetsFailedLinkStaysOnTheMainPage)
{
    openPage();
    // Makes the launcher refuse the link, which is the only way in this test to the failure
    // message.
    launcher.accept = false;
    clock.advance(1s);
    coreBloc->add(NewerVersionIsAvailableEvent{NewVersionSeverity::critical});
    settlePage();
    advance(UpdateSheet::kSlide);
    NeedToUpdateNotificationModal *modal = page->updateSheet();
    ASSERT_TRUE(modal->sheet());
    modal->sheet()->findChild<QAbstractButton *>(QStringLiteral("updateButton"))->click();
    // The message is up at once, while the sheet is still sliding out.
    EXPECT_EQ(snackText(), "Could not launch https://site.test/download/");
    advance(UpdateSheet::kSlide);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(modal->sheet());
    // One slide has already passed, so this brings the time to one second before the alert's end:
    // kSlide + (duration - kSlide - 1s) = duration - 1s. The last second is added below.
    advance(SnackBarAlert::duration - UpdateSheet::kSlide - 1s);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(snackText(), "Could not launch https://site.test/download/");
    advance(1s);
    EXPECT_EQ(snackText(), "");
}

TEST_F(CorePageTest, AboutCopiesTheBuildNameAndItsBackArrowAsksForAVersionCheck)
{
    openPage();
    openMenu()->item("About")->click();
    ASSERT_EQ(pushed, QStringList{"AboutView"});
    // The cast gives null for a page of another type, which the next check catches before the page
    // is used.
    auto *about = qobject_cast<AboutView *>(pushedPage.get());
    ASSERT_TRUE(about);
    // The push callback only stores the page, so the test has to size and show it before it can be
    // clicked.
    about->resize(400, 710);
    about->show();
    QTest::mouseClick(about->buildLabel(), Qt::LeftButton);
    advance(0ms);
    EXPECT_EQ(QApplication::clipboard()->text(), "linux merrow-desk 1.2.3 main 0123456");
    EXPECT_EQ(about->termsLink()->url(), "https://site.test/terms-of-use/");

    const int before = logged("CoreBloc:_checkVersionHandler");
    // One click does two things: it asks for the page to be popped and starts a version check. The
    // pop is only counted here, so the page is still alive afterwards.
    about->page()->backButton()->click();
    EXPECT_EQ(popped, 1);
    // The check waits its second first.
    advance(0ms);
    advance(CoreBloc::kCheckVersionDelay);
    settlePage();
    EXPECT_EQ(logged("CoreBloc:_checkVersionHandler"), before + 1);
}

// A page opened over the main page takes the keyboard: what is typed there never reaches the
// dialer's number field under it, and back on the main page the field has the keyboard again.
TEST_F(CorePageTest, APageOpenedOverTheMainPageTakesTheKeyboardFromTheDialer)
{
    // This test builds the page by hand, because it needs a real Navigator that moves the focus,
    // where openPage() only notes the names of pushed pages.
    ASSERT_TRUE(startAndSettle());
    host = std::make_unique<QWidget>();
    SnackBarHost::install(host.get(), timers);
    auto *stack = new QStackedWidget(host.get());
    (new QVBoxLayout(host.get()))->addWidget(stack);
    Navigator navigator(stack, {});
    // With no transition time, a push or a pop is complete without advancing the clock.
    navigator.setPageTransition({.duration = 0ms});
    CorePageLinks links{
        .launcher = launcher,
        .time = timers.source(),
        .pushPage = [&navigator](QWidget *p, const QString &name) { navigator.push(name, p); },
        .popPage = [&navigator] { navigator.pop(); },
        .navigator = &navigator,
    };
    // Both raw pointers are taken before the owners are moved into the page; afterwards core and
    // voip are empty.
    coreBloc = core.get();
    voipBloc = voip.get();
    page = new CorePage(std::move(voip), std::move(core), std::move(links));
    navigator.push(QStringLiteral("/core"), page);
    host->resize(400, 710);
    host->show();
    host->activateWindow();
    // A widget can hold the keyboard focus only in an active window, so the focus checks wait for
    // that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    settlePage();
    auto *dialer = page->findChild<DialerView *>();
    ASSERT_TRUE(dialer);
    // Has to hold at the start, or the empty field further down would show only that nobody was
    // typing into it.
    ASSERT_TRUE(dialer->field()->hasFocus());

    openMenu()->item("About")->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(navigator.depth(), 2);
    // The menu, a window of its own, has gone: the main window is the active one again.
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    QWidget *focused = QApplication::focusWidget();
    EXPECT_TRUE(focused && (focused == navigator.topPage() || navigator.topPage()->isAncestorOf(focused)));
    // If no widget has the focus, the keys go to the host, so that something is typed in either
    // case.
    QTest::keyClicks(focused ? focused : host.get(), QStringLiteral("42"));
    EXPECT_EQ(dialer->field()->text(), "");

    navigator.pop();
    QCoreApplication::processEvents();
    QWidget *back = QApplication::focusWidget();
    // On failure this names the widget that holds the focus instead, or "none".
    EXPECT_TRUE(dialer->field()->hasFocus()) << (back ? back->metaObject()->className() : "none") << " "
                                             << (back ? back->objectName().toStdString() : "");
    // The callbacks in the page refer to the local navigator, so the page has to be destroyed
    // before this function returns; the fixture's destructor would come too late.
    host.reset();
}
