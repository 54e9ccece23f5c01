// CoreBloc's handlers and callbacks: connectivity, the messenger badge, the channels' events, the
// audio-device policy, pages, the close request, the settings.
#include "support/core_fixture.h"

#include "repositories/telephony_data_store_repository.h"

using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

// Fixture for tests that send CoreBloc one event at a time and read the outcome from its state,
// the faked desktop and the requests the demo service received. The helpers script the two calls
// the badge is summed from and read the badge, the recounts and the notifications back.
class CoreEvents : public CoreFixture {
protected:
    // Builds one entry of the getOpenedDialogsByManager answer. Only direction matters to the
    // badge: "1" marks a dialog last written by the client, which adds one, and "0" adds nothing.
    // With a queue of 2, dialog("1", true) and dialog("2", false) give 3.
    static FakeJson dialog(const char *id, bool lastFromClient)
    {
        return {{"id", id},
                {"external_chat_id", std::string("chat-") + id},
                {"userName", "Client"},
                {"integrationName", "telegram"},
                {"googleClientId", ""},
                {"fio", "Client"},
                {"phone", ""},
                {"lastMessage", "text"},
                {"direction", lastFromClient ? "1" : "0"}};
    }
    // The messenger's queue and open dialogs from now on.
    void scriptBadge(long long queue, FakeJson opened)
    {
        // Both calls are scripted together because the badge is their sum; a test that replaced
        // only one would still get the other half from the previous script.
        demo.api().onRpc(QStringLiteral("getDialogsWithOutManager"), FakeReply::result(queue),
                         QStringLiteral("/vesk/rpc"));
        demo.api().onRpc(QStringLiteral("getOpenedDialogsByManager"), FakeReply::result(std::move(opened)),
                         QStringLiteral("/vesk/rpc"));
    }
    // Gives nullopt when page 0 has no entry at all, so a test can tell a cleared badge from a
    // stored zero.
    std::optional<int> pageZeroBadge() const
    {
        const auto &values = core->state().navigationMenuNotifyValues;
        auto it = values.find(0);
        return it == values.end() ? std::nullopt : std::optional<int>(it->second);
    }
    // Requests for the open dialogs stand for recounts. The number shows that a recount was asked
    // for, not that its result has reached the state, so tests that need the result wait on the
    // badge or on idle().
    std::size_t counts() { return demo.api().requestsFor(QStringLiteral("getOpenedDialogsByManager")).size(); }
    // Searches everything shown since the test began, not just the latest notification. A check
    // that something was not shown is therefore only meaningful once the event in question has
    // been handled.
    bool toasted(const QString &title, const QString &body) const
    {
        return std::find(system.notifications.shown.begin(), system.notifications.shown.end(), std::pair{title, body})
            != system.notifications.shown.end();
    }
};

} // namespace

TEST_F(CoreEvents, InternetBackRunsTheReconnectionStepsAndInternetGoneClosesTheChannels)
{
    ASSERT_TRUE(startAndSettle());
    ASSERT_TRUE(channelsOpen());
    // Taken after the start has settled, so the counts made while signing in stay out of the
    // comparisons below.
    const std::size_t countsBefore = counts();
    // Emptied so that the start's own connection steps cannot be mistaken for those the probe's
    // answer sets off.
    sequence.clear();

    // The monitor's first finding reaches a controller made before it (a start with a stored user).
    system.probe->answer(true);
    // The lists are compared whole, so a step in the wrong place fails just as a missing one does.
    // The 86400 s timer is one day long, and the new one is recorded before the old one is
    // cancelled.
    const QStringList connected = {"timer after 86400 s",
                                   "cancel after 86400 s",
                                   "NotificationWSSRepository:connect",
                                   "MessengerChatWSSRepository:connect",
                                   "CoreBloc:_internetConnected",
                                   "CoreBloc:_dialogsWSSCoreEvent",
                                   "CoreBloc:_checkVersionHandler",
                                   "CoreBloc:SetQELCallStatisticRedisEvent"};
    settle();
    EXPECT_EQ(recorded(connected), connected);
    // The version check sits behind this delay on the test's clock, so the clock has to be moved
    // on before the controller can finish its work.
    advance(CoreBloc::kCheckVersionDelay);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(core->state().isInternetAvailable);
    // The reported flag is false for a manager who can take calls; the test without a microphone
    // expects true.
    EXPECT_TRUE(waitUntil([this] { return availabilityReports() == std::vector<bool>{false}; }));
    EXPECT_EQ(counts(), countsBefore + 1);

    // Gone: the banner shows and both channels close, keeping their listeners.
    connectivity().checkNow();
    system.probe->answer(false);
    settle();
    EXPECT_FALSE(core->state().isInternetAvailable);
    EXPECT_TRUE(notificationChannel().channel()->isDisposed());
    EXPECT_TRUE(messengerChannel().channel()->isDisposed());
    // isDisposed() above tells the program's side at once, while the service notices the closed
    // connections a little later, hence the wait.
    EXPECT_TRUE(waitUntil([this] { return demo.channels().openConnections() == 0; }));
    EXPECT_EQ(notificationChannel().channel()->listenerCount(), 1U);
    EXPECT_EQ(messengerChannel().channel()->listenerCount(), 1U);

    // Back: the channels open again, with the same listeners.
    connectivity().checkNow();
    system.probe->answer(true);
    settle();
    EXPECT_TRUE(core->state().isInternetAvailable);
    EXPECT_FALSE(notificationChannel().channel()->isDisposed());
    ASSERT_TRUE(channelsOpen());
    demo.channels().pushEvent(demo.notificationPath(), QStringLiteral("dialog_taken_vesk"), FakeJson::object());
    // The first connection brought one recount, as checked above. Reaching three takes two more
    // from the return of the internet and the pushed event, which shows that the kept listeners
    // still deliver after the channels reopen.
    EXPECT_TRUE(waitUntil([&] { return counts() >= countsBefore + 3; }));
}

TEST_F(CoreEvents, TheBadgeCountsTheQueueAndMyDialogsWaitingForAnAnswer)
{
    // The demo: two dialogs in the queue, two of three open dialogs last written by the client.
    ASSERT_TRUE(startAndSettle());
    EXPECT_EQ(pageZeroBadge(), 4);
    ASSERT_FALSE(system.badge.shown.empty());
    EXPECT_EQ(system.badge.shown.back(), (TaskbarOverlay{"4", 4}));

    // badge is the number held in the state and overlay is what the taskbar gets. They are checked
    // separately because the overlay's text is shortened while its count is not.
    struct Case {
        const char *name;
        long long queue;
        FakeJson opened;
        std::optional<int> badge;
        TaskbarOverlay overlay;
    };
    // The cases share one session and their order matters: the second 0 + 0 has a 3 to clear, and
    // the last case leaves the 12 that the failed count below must preserve. There, 11 in the
    // queue and 1 waiting dialog make 12, drawn as "9+" with the count still 12.
    const std::vector<Case> cases = {
        {"0 + 0 clears", 0, FakeJson::array(), std::nullopt, TaskbarOverlay{}},
        {"2 + 1 shows 3", 2, FakeJson::array({dialog("1", true), dialog("2", false)}), 3, TaskbarOverlay{"3", 3}},
        {"0 + 0 after a count clears", 0, FakeJson::array({dialog("2", false)}), std::nullopt, TaskbarOverlay{}},
        {"12 shows 9+", 11, FakeJson::array({dialog("1", true)}), 12, TaskbarOverlay{"9+", 12}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        scriptBadge(c.queue, c.opened);
        core->add(DialogsWSSCoreEvent{});
        ASSERT_TRUE(idle());
        EXPECT_EQ(pageZeroBadge(), c.badge);
        EXPECT_EQ(system.badge.shown.back(), c.overlay);
    }

    // A failed count leaves badge and state as they were.
    const std::size_t shown = system.badge.shown.size();
    // Only the queue call fails; the open dialogs still answer with one waiting. A count that took
    // the failed half as zero would show 1, so the 12 expected below proves that the whole count
    // is dropped.
    demo.api().onRpc(QStringLiteral("getDialogsWithOutManager"), FakeReply::httpStatus(500),
                     QStringLiteral("/vesk/rpc"));
    core->add(DialogsWSSCoreEvent{});
    ASSERT_TRUE(idle());
    EXPECT_EQ(pageZeroBadge(), 12);
    // An unchanged number of overlays means the taskbar was not touched at all, not even redrawn
    // with the same value.
    EXPECT_EQ(system.badge.shown.size(), shown);
    EXPECT_GE(logs.errors(QStringLiteral("CoreBloc:_dialogsWSSCoreEvent")), 1);
}

TEST_F(CoreEvents, AnOlderCountThatArrivesLateIsIgnored)
{
    ASSERT_TRUE(startAndSettle());
    // The one waiting dialog adds 1 to either count: the late queue answer of 5 would make 6, and
    // the prompt answer of 1 makes 2.
    scriptBadge(0, FakeJson::array({dialog("1", true)}));
    // The first count's queue answer comes late and is larger.
    int asked = 0;
    demo.api().onRpc(
        QStringLiteral("getDialogsWithOutManager"),
        [&asked](const FakeRequest &) {
            // Late enough that the second count is shown first even on a slow (sanitizer) build.
            return ++asked == 1 ? FakeReply::result(5).after(4000ms) : FakeReply::result(1);
        },
        QStringLiteral("/vesk/rpc"));

    core->add(DialogsWSSCoreEvent{});
    // The second event waits until the first count's request has arrived. Otherwise the two could
    // not be told apart by asked, and the slow answer might go to the newer count.
    ASSERT_TRUE(waitUntil([&] { return asked == 1; }));
    core->add(DialogsWSSCoreEvent{});
    // The newer count is on show while the older one is still waiting for its queue answer.
    ASSERT_TRUE(waitUntil([&] { return pageZeroBadge() == 2; }));
    // This has to last until the late answer has been handled; the log line below confirms that it
    // came and was turned away.
    ASSERT_TRUE(idle());
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(logs.contains(QStringLiteral("CoreBloc:_dialogsWSSCoreEvent: a newer count is already shown")));
    EXPECT_EQ(pageZeroBadge(), 2);
    EXPECT_EQ(system.badge.shown.back(), (TaskbarOverlay{"2", 2}));
    // Looks through all the overlays shown, so a stale 6 fails the test even if a 2 replaced it
    // straight away.
    EXPECT_EQ(std::count(system.badge.shown.begin(), system.badge.shown.end(), TaskbarOverlay{"6", 6}), 0);
}

TEST_F(CoreEvents, AClientMessageRaisesANotificationUnlessItsDialogIsOpenOnScreen)
{
    ASSERT_TRUE(startAndSettle());
    ASSERT_TRUE(channelsOpen());
    ASSERT_EQ(pageZeroBadge(), 4);
    const QString title = QStringLiteral("Dear Manager");

    // The dialog on screen: no notification, but the badge is counted again (Marek now waits too).
    core->setOpenedDialogId(QStringLiteral("7104"));
    ASSERT_EQ(demo.pushClientMessage(QStringLiteral("7104"), QStringLiteral("Are you there?")), 1);
    // The recount going from 4 to 5 proves the message was handled. Without this wait, the missing
    // notification below could just mean that the message had not arrived yet.
    ASSERT_TRUE(waitUntil([this] { return pageZeroBadge() == 5; }));
    EXPECT_FALSE(toasted(title, QStringLiteral("You have a message from Marek Nowak")));

    // Dialog 7104 is still the open one, so this message shows that only the matching dialog is
    // kept quiet.
    ASSERT_EQ(demo.pushClientMessage(QStringLiteral("7103"), QStringLiteral("Any news?")), 1);
    ASSERT_TRUE(waitUntil([this] {
        return toasted(QStringLiteral("Dear Manager"), QStringLiteral("You have a message from Olena Koval"));
    }));

    // Without messenger notifications only the badge follows.
    Settings settings = services.get<SettingsRepository>().getSettings();
    // The switch is written to the repository with no event added to the controller, so the next
    // message must be judged by the settings as they are when it arrives.
    settings.notificationsAndSoundsSettings.isMessengerPushNotificationEnabled = false;
    services.get<SettingsRepository>().setSettings(settings);
    // Lets the work from the previous message end before the two baselines are read, or its
    // recount could be taken for the next one's.
    ASSERT_TRUE(idle());
    const std::size_t toasts = system.notifications.shown.size();
    const std::size_t countsBefore = counts();
    ASSERT_EQ(demo.pushClientMessage(QStringLiteral("7106"), QStringLiteral("Hello?")), 1);
    ASSERT_TRUE(waitUntil([&] { return counts() >= countsBefore + 1; }));
    ASSERT_TRUE(idle());
    // Compares the number of notifications, so one with any title or text would fail, not just the
    // expected wording.
    EXPECT_EQ(system.notifications.shown.size(), toasts);
}

TEST_F(CoreEvents, ANewDialogInTheQueueIsAnnouncedAndCounted)
{
    ASSERT_TRUE(startAndSettle());
    ASSERT_TRUE(channelsOpen());
    const std::size_t countsBefore = counts();
    demo.channels().pushEvent(demo.notificationPath(), QStringLiteral("new_dialog_vesk"), FakeJson::object());
    ASSERT_TRUE(waitUntil([&] { return counts() >= countsBefore + 1; }));
    // Checked without a wait of its own: the announcement must already be out when the recount's
    // request is seen.
    EXPECT_TRUE(toasted(QStringLiteral("Dear Manager"), QStringLiteral("You have a new dialog in queue")));
    demo.channels().pushEvent(demo.notificationPath(), QStringLiteral("dialog_closed_vesk"), FakeJson::object());
    ASSERT_TRUE(waitUntil([&] { return counts() >= countsBefore + 2; }));
}

TEST_F(CoreEvents, TheNotificationChannelFeedsTheCallController)
{
    ASSERT_TRUE(startAndSettle());
    ASSERT_TRUE(channelsOpen());
    // The call data store is where the events' effect shows: the channel's payload passes through
    // the controllers and can be looked up here by phone number.
    auto &telephony = services.get<TelephonyDataStoreRepository>();

    demo.channels().pushEvent(demo.notificationPath(), QStringLiteral("call"),
                              {{"clientId", "1700000000.424242"}, {"caller", "+380 44 123 45 67"}, {"to", "201"}});
    // Entries are found by digits alone: the event's "+380 44 123 45 67" is looked up as
    // 380441234567, without the plus sign and spaces.
    ASSERT_TRUE(waitUntil([&] { return telephony.getTelephonyData("380441234567").clientId == "1700000000.424242"; }));
    EXPECT_EQ(telephony.getTelephonyData("380441234567").to, "201");
    EXPECT_TRUE(logs.contains(
        QStringLiteral("VoipBloc:onCallEvent number: +380 44 123 45 67, clientId: 1700000000.424242, to: 201")));

    demo.channels().pushEvent(demo.notificationPath(), QStringLiteral("outboundCall"),
                              {{"to", "+48 22 555 01 02"}, {"from", "+380441234567"}});
    // For an outgoing call the key is the number called, the event's "to", again reduced to
    // digits. The "from" value keeps its plus sign, and clientId stays empty because the event
    // carries none.
    ASSERT_TRUE(waitUntil([&] { return telephony.getTelephonyData("48225550102").from == "+380441234567"; }));
    EXPECT_EQ(telephony.getTelephonyData("48225550102").clientId, "");

    demo.channels().pushEvent(demo.notificationPath(), QStringLiteral("transferCall"),
                              {{"caller", "+380441234567"}, {"originClid", "+380501112233"}});
    EXPECT_TRUE(
        waitUntil([&] { return logs.contains(QStringLiteral("VoIPBloc:SetActiveCallNumberAfterTransferEvent")); }));
}

TEST_F(CoreEvents, NoMicrophoneMakesTheManagerUnavailableAndALaterDeviceChangeKeepsIt)
{
    // Must come before the start, since the start itself looks for devices and sets the status
    // from what it finds.
    audio.removeAll();
    ASSERT_TRUE(startAndSettle());
    EXPECT_TRUE(core->state().mediaDeviceAccessError);
    EXPECT_EQ(core->state().appStatus, AppStatus::dnd);
    EXPECT_EQ(users().getUser()->appStatus, AppStatus::dnd);
    // The same report as after a normal connection, but with true, because the manager is now on
    // dnd.
    EXPECT_TRUE(waitUntil([this] { return availabilityReports() == std::vector<bool>{true}; }));
    EXPECT_TRUE(audio.selected.isEmpty());

    // A microphone and a speaker are plugged in: the system's defaults are selected.
    const AudioDevice mic = FakeAudioDevices::input("usb-mic");
    const AudioDevice speaker = FakeAudioDevices::output("usb-speaker");
    // The fake is filled in completely before change() announces it, because the handler reads the
    // lists, the defaults and the availability in answer to that call.
    audio.inputs = {mic};
    audio.outputs = {speaker};
    audio.defaultInput = mic;
    audio.defaultOutput = speaker;
    audio.available = true;
    audio.change();
    ASSERT_TRUE(idle());
    EXPECT_FALSE(core->state().mediaDeviceAccessError);
    EXPECT_TRUE(core->state().isAudioDevicesListChanged);
    EXPECT_EQ(core->state().selectedAudioInput, mic);
    EXPECT_EQ(core->state().selectedAudioOutput, speaker);
    EXPECT_EQ(audio.selected, QStringList({"input usb-mic", "output usb-speaker"}));
    // The device error clears, but the status does not return by itself: both the state and the
    // stored user stay on dnd after the devices are back.
    EXPECT_EQ(core->state().appStatus, AppStatus::dnd);
    EXPECT_EQ(users().getUser()->appStatus, AppStatus::dnd);
}

TEST_F(CoreEvents, TheStoredDevicesAreSelectedWhenListedElseTheDefaults)
{
    struct Case {
        const char *name;
        std::optional<AudioDevice> storedInput;
        QString selectedInput;
    };
    // The third case shows that the whole record is compared, not just the id: mic-2 with another
    // label counts as not listed, so the default mic-1 is taken.
    const std::vector<Case> cases = {
        {"stored and listed", FakeAudioDevices::input("mic-2"), "mic-2"},
        {"stored but gone", FakeAudioDevices::input("mic-9"), "mic-1"},
        {"same id, other label", AudioDevice{"mic-2", "Renamed", AudioDeviceType::input}, "mic-1"},
        {"none stored", std::nullopt, "mic-1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings = Settings::defaultState();
        settings.notificationsAndSoundsSettings.audioInput = c.storedInput;
        services.get<SettingsRepository>().setSettings(settings);
        // The fake adds to this list on every selection, and the exact comparison below needs only
        // this round's two entries.
        audio.selected.clear();
        ASSERT_TRUE(startAndSettle());
        EXPECT_EQ(core->state().selectedAudioInput->id, c.selectedInput);
        EXPECT_EQ(audio.selected, QStringList({"input " + c.selectedInput, "output speaker-1"}));
        EXPECT_FALSE(core->state().mediaDeviceAccessError);
        EXPECT_EQ(core->state().listAudioInputDevices, audio.inputs);
        // Finding the devices at the start is not a change; the flag is raised only when a change
        // is announced later, as further down.
        EXPECT_FALSE(core->state().isAudioDevicesListChanged);
        // The stored device is consulted when a session starts, so each case needs a session of
        // its own.
        endSession();
    }

    // After a device change the defaults win over the stored device, which stays stored.
    Settings settings = Settings::defaultState();
    settings.notificationsAndSoundsSettings.audioInput = FakeAudioDevices::input("mic-2");
    services.get<SettingsRepository>().setSettings(settings);
    ASSERT_TRUE(startAndSettle());
    ASSERT_EQ(core->state().selectedAudioInput->id, "mic-2");
    audio.change();
    ASSERT_TRUE(idle());
    EXPECT_EQ(core->state().selectedAudioInput->id, "mic-1");
    EXPECT_TRUE(core->state().isAudioDevicesListChanged);
    // Falling back to the default leaves the manager's stored choice alone, so a later start can
    // select mic-2 again if it is listed.
    EXPECT_EQ(services.get<SettingsRepository>().getSettings().notificationsAndSoundsSettings.audioInput,
              FakeAudioDevices::input("mic-2"));
}

TEST_F(CoreEvents, AFailedProbeOrDeviceAccessShowsTheDeviceError)
{
    audio.available = false; // devices are listed, but the microphone gives nothing
    ASSERT_TRUE(startAndSettle());
    EXPECT_TRUE(core->state().mediaDeviceAccessError);
    EXPECT_EQ(core->state().appStatus, AppStatus::dnd);
    // The default microphone is still selected although it gives nothing: the error is shown
    // beside the selection and does not empty it.
    EXPECT_EQ(core->state().selectedAudioInput, audio.defaultInput);

    audio.available = true;
    // With the microphone working again, the failure now comes from listing the devices, which
    // raises a separate flag from mediaDeviceAccessError.
    audio.failListing = true;
    audio.change();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(core->state().isSelectAudioDeviceError);
    EXPECT_GE(logs.errors(QStringLiteral("CoreBloc:CoreChangeAudiDeviceEvent")), 1);
    // The flag shows once: the next state drops it.
    core->add(NavigatePageCoreEvent{0});
    settle();
    EXPECT_FALSE(core->state().isSelectAudioDeviceError);
}

TEST_F(CoreEvents, ADeviceChosenInTheSettingsIsSelectedStoredAndShown)
{
    ASSERT_TRUE(startAndSettle());
    const AudioDevice mic2 = FakeAudioDevices::input("mic-2");
    core->add(CoreUpdateAudioInputEvent{mic2});
    core->add(CoreUpdateAudioOutputEvent{FakeAudioDevices::output("speaker-1")});
    ASSERT_TRUE(idle());
    EXPECT_EQ(core->state().selectedAudioInput, mic2);
    const auto stored = services.get<SettingsRepository>().getSettings().notificationsAndSoundsSettings;
    EXPECT_EQ(stored.audioInput, mic2);
    EXPECT_EQ(stored.audioOutput, FakeAudioDevices::output("speaker-1"));
    // The list also holds the selections made at the start, so only its end is compared.
    EXPECT_TRUE(audio.selected.endsWith("output speaker-1"));

    audio.failSelecting = true;
    core->add(CoreUpdateAudioInputEvent{FakeAudioDevices::input("mic-1")});
    ASSERT_TRUE(idle());
    EXPECT_TRUE(core->state().isSelectAudioDeviceError);
    // The failed selection leaves the previous device in the state, so what is shown still matches
    // the last one that was really selected.
    EXPECT_EQ(core->state().selectedAudioInput, mic2);
}

TEST_F(CoreEvents, PagesTheTopRouteAndTheCloseRequest)
{
    ASSERT_TRUE(startAndSettle());
    core->add(NavigatePageCoreEvent{0});
    settle();
    EXPECT_EQ(core->state().navigationIndex, 0);
    EXPECT_EQ(core->state().pageTitle, "Messengers");
    core->add(NavigatePageCoreEvent{7}); // no such page: an error, nothing changes
    settle();
    EXPECT_EQ(core->state().navigationIndex, 0);
    EXPECT_GE(logs.errors(QStringLiteral("CoreBloc:NavigatePageCoreEvent")), 1);

    navigation.show(QStringLiteral("CallView"));
    settle();
    EXPECT_EQ(core->state().currentPageName, "CallView");

    window.pressClose();
    settle();
    EXPECT_TRUE(core->state().closeWindows);
    // Cancelling takes the flag back to false; without that, the shutdown check below would pass
    // on the flag left by the close button.
    core->add(CancelCloseAppEvent{});
    settle();
    EXPECT_FALSE(core->state().closeWindows);
    system.power->shutdown(true); // a shutdown or log-off asks the same question
    settle();
    EXPECT_TRUE(core->state().closeWindows);
    core->add(ConfirmCloseAppEvent{});
    settle();
    EXPECT_TRUE(core->state().confirmedCloseWindows);
    // Confirming only sets a flag in the state. The window still holds back closing at this point,
    // so the controller does not release it here.
    EXPECT_TRUE(window.isPreventClose());
}

// The window was resized on the sign-in page, where no resize is stored: signing in keeps that size
// (and stores it) instead of jumping back to the stored one.
TEST_F(CoreEvents, SigningInKeepsTheWindowSizeSetBeforeIt)
{
    Settings settings = Settings::defaultState();
    settings.applicationSettings.lang = QStringLiteral("pl");
    services.get<SettingsRepository>().setSettings(settings);
    // Set before the session exists, so no controller is there to store the size; it can only be
    // picked up from the window itself.
    window.setSize(QSize(560, 620));
    ASSERT_TRUE(startAndSettle());
    core->add(ApplyAppSettingsEvent{});
    settle();
    ASSERT_EQ(windowSetups.size(), 1U);
    EXPECT_EQ(windowSetups.back().appWidth, 560.0);
    EXPECT_EQ(windowSetups.back().appHeight, 620.0);
    EXPECT_EQ(windowSetups.back().lang, "pl");
    // Read back from the repository to show that the size was written there too, not just passed
    // to the window setup.
    const ApplicationSettings stored = services.get<SettingsRepository>().getSettings().applicationSettings;
    EXPECT_EQ(stored.appWidth, 560.0);
    EXPECT_EQ(stored.appHeight, 620.0);

    // Later setups (a language change) follow the stored size, which resizes keep current.
    window.resizeTo(QSize(500, 700));
    // The event carries no size, so the 500 by 700 expected below can only come from what the
    // resize stored.
    core->add(ApplyAppSettingsEvent{});
    settle();
    ASSERT_EQ(windowSetups.size(), 2U);
    EXPECT_EQ(windowSetups.back().appWidth, 500.0);
    EXPECT_EQ(windowSetups.back().appHeight, 700.0);
}

TEST_F(CoreEvents, SettingsAreAppliedAndUploadedWithAResultToShowOnce)
{
    Settings settings = Settings::defaultState();
    settings.applicationSettings.lang = QStringLiteral("pl");
    // The stored width and the window's width below agree on purpose: as signing in keeps the
    // window's own size, a difference would show up in the setup, which is compared with these
    // settings as a whole.
    settings.applicationSettings.appWidth = 480.0;
    services.get<SettingsRepository>().setSettings(settings);
    window.setSize(QSize(480, 710)); // as the program's start set it up
    ASSERT_TRUE(startAndSettle());
    core->add(ApplyAppSettingsEvent{});
    settle();
    EXPECT_EQ(core->state().lang, "pl");
    ASSERT_EQ(windowSetups.size(), 1U);
    EXPECT_EQ(windowSetups.back(), settings.applicationSettings);

    core->add(CoreSaveSettingsToCloudEvent{true});
    ASSERT_TRUE(idle());
    // The result has three values: true for saved, false for failed and nullopt for nothing to
    // show. The reset event brings it back to nullopt once the result has been shown.
    EXPECT_EQ(core->state().isSaveSettingsToCloudSuccess, true);
    core->add(CoreResetSaveSettingsToCloudSuccessEvent{});
    settle();
    EXPECT_EQ(core->state().isSaveSettingsToCloudSuccess, std::nullopt);

    // The reset above left the result empty, so the false expected below must come from this
    // refused upload.
    demo.api().onRpc(QStringLiteral("saveSettings"), FakeReply::error(-32000, QStringLiteral("Not saved")));
    core->add(CoreSaveSettingsToCloudEvent{true});
    ASSERT_TRUE(idle());
    EXPECT_EQ(core->state().isSaveSettingsToCloudSuccess, false);
}
