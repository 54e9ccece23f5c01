// The settings through the program's own widgets: its real root signed in against the demo
// environment (the demo service, its Kamailio and the demo peer in processes of their own). What
// the pages change reaches the window, the next ringing call and the next call-history request,
// goes to the service with every page left, and is read back after the program starts again.

#include "app/qel_app.h"
#include "bloc/core/core_bloc.h"
#include "bloc/voip/voip_bloc.h"
#include "core/translations.h"
#include "media/sound_player.h"
#include "repositories/call_history_repository.h"
#include "repositories/general_player.h"
#include "repositories/settings_repository.h"
#include "support/demo_program_test.h"
#include "ui/form/form_fields.h"
#include "ui/navigator.h"
#include "ui/widgets/page_frames.h"
#include "views/core/core_header_view.h"
#include "views/core/core_page.h"
#include "views/settings/application_settings_view.h"
#include "views/settings/call_history_settings_view.h"
#include "views/settings/notifications_and_sounds_settings_view.h"
#include "views/settings/settings_view.h"
#include "views/settings/settings_widgets.h"
#include "views/settings/tessarin_settings_view.h"
#include "views/settings/voip_settings_view.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>


using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

// The tests start from the main page, open the settings through the top menu and change them in
// the real pages. Results are read where they take effect: in the texts on screen, in the demo
// service's output, in the player of a ringing call and in the settings after a restart. The
// service runs in another process, so the helpers wait for its output to grow rather than for a
// fixed time. Leaving a page waits for its upload, so the uploads of successive pages do not mix.
class ProgramSettings : public DemoProgramTest {
protected:
    void TearDown() override
    {
        // The base class finishes first, then the language goes back to English, because a test
        // here may change it and another takes the texts on screen as English. Without a root this
        // step is skipped.
        DemoProgramTest::TearDown();
        if (program.root())
            program.services().get<Translations>().setLanguage(QStringLiteral("en"));
    }

    // A few rounds of the program's events and time.
    void settle()
    {
        // One round may start work that the next has to finish, so several are run. This is enough
        // for work inside the program; waiting for another process is left to `waitFor`.
        for (int i = 0; i < 5; ++i)
            pump();
    }
    // The top menu's "Settings", as the manager opens it.
    SettingsView *openSettings()
    {
        // The menu has to be open and settled before its entry is looked up and clicked. Callers
        // assert the returned view before they use it.
        CoreTopMenuButton *menu = program.corePage()->header()->menuButton();
        menu->click();
        settle();
        menu->menu()->item(QStringLiteral("Settings"))->click();
        settle();
        return top<SettingsView>();
    }
    template <class Page>
    Page *openRow(SettingsView *hub, int row)
    {
        // Rows count from 0 in the hub's order. The page is taken from the top after settling, and
        // callers assert it before use.
        QTest::mouseClick(hub->rows().at(row), Qt::LeftButton, {}, QPoint(4, 4));
        settle();
        return top<Page>();
    }
    // Leaves the page by its back arrow and waits for the service to get the upload.
    bool leave(QWidget *page)
    {
        // The output still holds the uploads of earlier pages, so the number before the click is
        // kept and the wait is for a higher one. It is read again at each check, as the service
        // writes it while the program runs. The result is false if no upload arrives in time, and
        // callers assert it.
        const auto before = program.service().output().count("POST /jyx saveSettings");
        page->findChild<SettingsPage *>()->page()->backButton()->click();
        return waitFor([&] { return program.service().output().count("POST /jyx saveSettings") > before; });
    }
    void choose(SettingsChoiceList *list, const QString &text)
    {
        // A missing text ends this helper but not the test that called it. Settings that depend on
        // the choice then fail in later checks.
        ASSERT_GE(list->findText(text), 0) << text.toStdString();
        Q_EMIT list->activated(list->findText(text));
        settle();
    }
    void click(QAbstractButton *button)
    {
        button->click();
        settle();
    }
    // Every text the main page shows: its labels, buttons, fields and their tooltips.
    QSet<QString> visibleTexts() const
    {
        // A set is enough, as the tests ask whether a text is shown and not how often. Texts are
        // kept as they are, with their blanks, so they can be looked up in the translation table.
        QSet<QString> texts;
        QWidget *window = program.corePage()->window();
        for (QWidget *w : program.corePage()->findChildren<QWidget *>()) {
            // The page in the main window; pop-ups (the top menu) are windows of their own.
            if (!w->isVisible() || w->window() != window)
                continue;
            QStringList shown{w->toolTip()};
            if (auto *label = qobject_cast<QLabel *>(w))
                shown << label->text();
            else if (auto *button = qobject_cast<QAbstractButton *>(w))
                shown << button->text();
            else if (auto *edit = qobject_cast<QLineEdit *>(w))
                shown << edit->text() << edit->placeholderText();
            // Empty texts are left out, such as the tooltip of a widget that has none.
            for (const QString &text : shown)
                if (!text.trimmed().isEmpty())
                    texts << text;
        }
        return texts;
    }
    // The repository is fetched at each call, so this also works after the program has been
    // restarted.
    Settings stored() { return program.services().get<SettingsRepository>().getSettings(); }
};

} // namespace

TEST_F(ProgramSettings, ALanguageChosenOnTheApplicationPageChangesEveryVisibleTextOfTheMainView)
{
    // Collected before the language changes, as these texts are the keys for the lookup below.
    const QSet<QString> english = visibleTexts();
    const std::map<QString, QString> ukrainian =
        Translations::readTable(QStringLiteral(":/assets/translations/uk.json"));
    QStringList translated;
    // Keeps the texts that can show a difference. One without an entry, or with a translation
    // equal to itself, would look the same in both languages and prove nothing.
    for (const QString &text : english) {
        const auto found = ukrainian.find(text);
        if (found != ukrainian.end() && found->second != text)
            translated << text;
    }
    // With too few texts the loop at the end would check next to nothing and still pass, so the
    // test stops here and lists what it found.
    ASSERT_GE(translated.size(), 3) << "the main page shows too few translated texts to tell: "
                                    << QStringList(english.values()).join(QStringLiteral(" | ")).toStdString();

    SettingsView *hub = openSettings();
    ASSERT_TRUE(hub);
    auto *page = openRow<ApplicationSettingsView>(hub, 0);
    ASSERT_TRUE(page);
    choose(page->languages(), QStringLiteral("Ukrainian"));
    // The page itself speaks the new language at once.
    EXPECT_EQ(page->languages()->currentText(), "Українська");
    ASSERT_TRUE(leave(page));
    hub->page()->backButton()->click();
    // Hidden widgets are not counted, so the main page has to be on top again before its texts are
    // read.
    ASSERT_TRUE(waitFor([&] { return program.topPage() == program.corePage(); }));
    settle();

    const QSet<QString> shown = visibleTexts();
    for (const QString &text : translated) {
        // Both sides are checked: the English text must be gone and its translation present. A
        // text that merely vanished would pass the first check but not the second. `at` finds its
        // key, as the list was built from entries of this table.
        EXPECT_FALSE(shown.contains(text)) << text.toStdString() << " is still shown in English";
        EXPECT_TRUE(shown.contains(ukrainian.at(text))) << ukrainian.at(text).toStdString() << " is not shown";
    }
    EXPECT_EQ(stored().applicationSettings.lang, "uk");
}

// Each page is changed and left in turn, so five uploads have arrived before the effects are
// checked. The effects come before the restart, since they need the running program, and the
// values read back come last.
TEST_F(ProgramSettings, ChangedSettingsReachTheirUsersAndAreReadBackAfterARestart)
{
    SettingsView *hub = openSettings();
    ASSERT_TRUE(hub);

    auto *app = openRow<ApplicationSettingsView>(hub, 0);
    ASSERT_TRUE(app);
    click(app->alwaysOnTop());
    choose(app->languages(), QStringLiteral("Polish"));
    ASSERT_TRUE(leave(app));

    auto *sounds = openRow<NotificationsAndSoundsSettingsView>(hub, 1);
    ASSERT_TRUE(sounds);
    // The slider is held down while it moves, so the values are steps of one drag that ends at 40.
    sounds->volume()->setSliderDown(true);
    for (int value : {90, 70, 50, 40})
        sounds->volume()->setValue(value);
    sounds->volume()->setSliderDown(false);
    settle();
    click(sounds->push());
    ASSERT_TRUE(leave(sounds));

    auto *tessarin = openRow<TessarinSettingsView>(hub, 2);
    ASSERT_TRUE(tessarin);
    choose(tessarin->periods(), QStringLiteral("28"));
    choose(tessarin->sessions(), QStringLiteral("25"));
    click(tessarin->generalInfo());
    ASSERT_TRUE(leave(tessarin));

    auto *history = openRow<CallHistorySettingsView>(hub, 3);
    ASSERT_TRUE(history);
    choose(history->periods(), QStringLiteral("60"));
    choose(history->limits(), QStringLiteral("100"));
    ASSERT_TRUE(leave(history));

    auto *voipPage = openRow<VoIPSettingsView>(hub, 4);
    ASSERT_TRUE(voipPage);
    click(voipPage->declineInbound());
    QLineEdit *stun = voipPage->stunServer()->lineEdit();
    stun->setFocus();
    // The text is typed without clearing the field, so the result relies on no server being stored
    // at the start. It is settled before leaving, so the last character is stored too.
    QTest::keyClicks(stun, QStringLiteral("stun.own.com:3478"));
    settle();
    ASSERT_TRUE(leave(voipPage));
    hub->page()->backButton()->click();
    ASSERT_TRUE(waitFor([&] { return program.topPage() == program.corePage(); }));

    // The next history request asks for 60 days and 100 calls.
    const QByteArray from = "from=" + clock.now().date().addDays(-60).toString(Qt::ISODate).toUtf8();
    const auto before = program.service().output().count("GET /calls/list");
    auto load = program.services().get<CallHistoryRepository>().getCallHistoryList();
    ASSERT_TRUE(waitFor([&] { return program.service().output().count("GET /calls/list") > before; }));
    // One copy of the output is used for both the search and the cut, so the position fits the
    // bytes. The wait above ensures that there is a request; the last one is taken and cut at its
    // line end, so older requests cannot satisfy the checks.
    const QByteArray output = program.service().output();
    const QByteArray request = output.mid(output.lastIndexOf("GET /calls/list")).split('\n').value(0);
    EXPECT_TRUE(request.contains("limit=100")) << request.toStdString();
    EXPECT_TRUE(request.contains(from)) << request.toStdString() << " wants " << from.toStdString();

    // The next call from the demo peer rings at the new volume.
    ASSERT_TRUE(program.askPeerToCall());
    VoIPBloc &voip = program.corePage()->voip();
    // The call comes from another process, so the test waits until something sounds before it
    // reads the volume.
    ASSERT_TRUE(waitFor([&] { return !voip.player().sounding().isEmpty(); }));
    EXPECT_EQ(voip.player().volume(), 40.0);
    // The setting counts from 0 to 100 and the sound player from 0 to 1, so 40 becomes 40 / 100 =
    // 0.4.
    EXPECT_DOUBLE_EQ(voip.player().soundPlayer().currentVolume(), 0.4);

    // Taken before the restart, to compare with what is read afterwards.
    const Settings changed = stored();
    // The hub, the pages and the bloc obtained so far belong to the program before the restart and
    // must not be used after it.
    ASSERT_TRUE(program.restart()) << program.error().toStdString();
    const Settings read = stored();
    EXPECT_EQ(read.applicationSettings.lang, "pl");
    EXPECT_FALSE(read.applicationSettings.alwaysOnTop);
    EXPECT_EQ(read.notificationsAndSoundsSettings.ringtoneVolumeLevel, 40.0);
    EXPECT_FALSE(read.notificationsAndSoundsSettings.isMessengerPushNotificationEnabled);
    EXPECT_EQ(read.tessarinSettings.periodInDays, "28");
    EXPECT_EQ(read.tessarinSettings.sessionsLimit, "25");
    EXPECT_FALSE(read.tessarinSettings.enabledGeneralInfo);
    EXPECT_EQ(read.callHistorySettings.periodInDays, "60");
    EXPECT_EQ(read.callHistorySettings.callsLimit, "100");
    EXPECT_FALSE(read.voIPSettings.declineInbound);
    EXPECT_EQ(read.voIPSettings.userSTUNServer, "stun.own.com:3478");
    // Compares the application settings as a whole, so fields this test did not set are covered
    // too.
    EXPECT_EQ(read.applicationSettings, changed.applicationSettings);

    // The pages show them again.
    hub = openSettings();
    ASSERT_TRUE(hub);
    auto *again = openRow<CallHistorySettingsView>(hub, 3);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->periods()->currentText(), "60");
    EXPECT_EQ(again->limits()->currentText(), "100");
}
