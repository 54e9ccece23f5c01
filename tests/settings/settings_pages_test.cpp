// The five settings pages through their widgets: what each stores, what it shows for stored values
// it does not know, and how the application view and the main controller share the document.
#include "support/settings_fixture.h"

#include "bloc/settings/settings_rules.h"
#include "bloc/voip/voip_bloc.h"
#include "ui/buttons/custom_button.h"
#include "ui/form/form_fields.h"
#include "views/settings/application_settings_view.h"
#include "views/settings/call_history_settings_view.h"
#include "views/settings/notifications_and_sounds_settings_view.h"
#include "views/settings/settings_widgets.h"
#include "views/settings/tessarin_settings_view.h"
#include "views/settings/voip_settings_view.h"

#include <QLabel>
#include <QLineEdit>

using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

// The tests make choices in the pages' widgets and then read the stored settings, the state of the
// main controller or the SIP stacks that were made. Several objects write to the same stored
// document, so a change to one field has to leave the others' fields as they are. The helpers let
// the page settle after they act, which gives a change time to reach the store before it is
// checked. One page is left before another row of the hub is opened, and values that a page should
// start with are stored beforehand.
class SettingsPagesTest : public SettingsFixture {
protected:
    void choose(SettingsChoiceList *list, const QString &text)
    {
        // The signal is emitted directly, which does not itself move the list's selection. The
        // text shown afterwards therefore comes from the page's reaction. A missing text ends this
        // helper but not the test that called it.
        const int index = list->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        Q_EMIT list->activated(index);
        settlePage();
    }
    // Replaces the server field's text as typed.
    void typeServer(VoIPSettingsView *view, const QString &text)
    {
        QLineEdit *field = view->stunServer()->lineEdit();
        field->setFocus();
        field->selectAll();
        // With the whole text selected, one Backspace clears the field. An empty `text` then types
        // nothing, so the call just clears the server.
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        settlePage();
    }
    void click(QCheckBox *box)
    {
        box->click();
        settlePage();
    }
};

// Two instances hold application settings, the view's own and the session's, and each has a state
// that the other's changes do not refresh. Writing such a state back whole would undo what the
// other stored, so the test alternates between them and checks both fields after each step.
TEST_F(SettingsPagesTest, LanguageIsStoredAndAppliedAndNeitherInstanceUndoesTheOther)
{
    openHub();
    auto *view = openRow<ApplicationSettingsView>(0);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->languages()->count(), 5);
    EXPECT_EQ(view->languages()->currentText(), "English");
    // Taken after the view has opened, so the counts below cover just what is done in it.
    const std::size_t setups = windowSetups.size();

    // A resize while the view is open is stored by the session's instance; the view stays.
    window.resizeTo(QSize(520, 700));
    settlePage();
    EXPECT_EQ(stored().applicationSettings.appWidth, 520.0);
    // The view's instance still has the old width, 400. The next check on the width shows that 520
    // survives a change made through this instance.
    EXPECT_EQ(view->bloc().state().appWidth, 400.0);

    choose(view->languages(), QStringLiteral("Ukrainian"));
    EXPECT_EQ(stored().applicationSettings.lang, "uk");
    // The language change kept the size stored meanwhile, and the main controller applied it.
    EXPECT_EQ(stored().applicationSettings.appWidth, 520.0);
    EXPECT_EQ(coreBloc->state().lang, "uk");
    ASSERT_EQ(windowSetups.size(), setups + 1);
    EXPECT_EQ(windowSetups.back().lang, "uk");

    // A resize after it keeps the language; clearing always-on-top keeps both.
    window.resizeTo(QSize(540, 720));
    settlePage();
    click(view->alwaysOnTop());
    const ApplicationSettings app = stored().applicationSettings;
    EXPECT_EQ(app.lang, "uk");
    EXPECT_EQ(app.appWidth, 540.0);
    EXPECT_FALSE(app.alwaysOnTop);
    EXPECT_EQ(applicationSettings->state().lang, "en"); // the session's instance keeps its own view

    // The language already selected is stored and applied again.
    choose(view->languages(), view->languages()->currentText());
    // This is the second setup since the view opened: the first language choice made one and this
    // one makes the other. The resize and the always-on-top click in between added none.
    EXPECT_EQ(windowSetups.size(), setups + 2);
}

TEST_F(SettingsPagesTest, StoredValuesNoneOfTheChoicesShowNoSelection)
{
    // Stored before the pages open, as each page takes its selection from the settings it finds.
    store([](Settings &s) {
        s.applicationSettings.lang = QStringLiteral("de");
        s.callHistorySettings.periodInDays = QStringLiteral("45");
        s.callHistorySettings.callsLimit = QStringLiteral("1000");
        s.tessarinSettings.periodInDays = QStringLiteral("2");
        s.tessarinSettings.sessionsLimit = QStringLiteral("x");
    });
    openHub();
    auto *app = openRow<ApplicationSettingsView>(0);
    // An index of -1 means that nothing is selected. An unknown value must not appear as the first
    // entry, which would show a setting that is not stored.
    EXPECT_EQ(app->languages()->currentIndex(), -1);
    pop();
    auto *history = openRow<CallHistorySettingsView>(3);
    EXPECT_EQ(history->periods()->currentIndex(), -1);
    EXPECT_EQ(history->limits()->currentIndex(), -1);
    choose(history->periods(), QStringLiteral("60"));
    choose(history->limits(), QStringLiteral("100"));
    // An unknown value does not block the list: a valid choice replaces it and is shown.
    EXPECT_EQ(stored().callHistorySettings.periodInDays, "60");
    EXPECT_EQ(stored().callHistorySettings.callsLimit, "100");
    EXPECT_EQ(history->periods()->currentText(), "60");
    pop();
    auto *tessarin = openRow<TessarinSettingsView>(2);
    EXPECT_EQ(tessarin->periods()->currentIndex(), -1);
    EXPECT_EQ(tessarin->sessions()->currentIndex(), -1);
}

TEST_F(SettingsPagesTest, TessarinChoicesAndSectionsAreStoredAndShownAgain)
{
    openHub();
    auto *view = openRow<TessarinSettingsView>(2);
    EXPECT_EQ(view->periods()->count(), 6);
    EXPECT_EQ(view->sessions()->count(), 4);
    // The three sections in their order on the view.
    EXPECT_LT(view->generalInfo()->y(), view->allSessions()->y());
    EXPECT_LT(view->allSessions()->y(), view->topPages()->y());
    choose(view->periods(), QStringLiteral("28"));
    choose(view->sessions(), QStringLiteral("25"));
    click(view->generalInfo());
    click(view->allSessions());
    click(view->topPages());
    const TessarinSettings t = stored().tessarinSettings;
    EXPECT_EQ(t.periodInDays, "28");
    EXPECT_EQ(t.sessionsLimit, "25");
    EXPECT_FALSE(t.enabledGeneralInfo);
    EXPECT_FALSE(t.enabledAllSessionsForPeriod);
    EXPECT_FALSE(t.enabledTopPagesForPeriod);

    // The page is closed and opened again, so the values below come from the stored settings and
    // not from the widgets that were clicked. `view` must be taken anew, because the earlier
    // pointer belongs to the closed page.
    pop();
    view = openRow<TessarinSettingsView>(2);
    EXPECT_EQ(view->periods()->currentText(), "28");
    EXPECT_FALSE(view->generalInfo()->isChecked());
    EXPECT_FALSE(view->allSessions()->isChecked());
    EXPECT_FALSE(view->topPages()->isChecked());
}

TEST_F(SettingsPagesTest, OnlyValidStunServersAreStoredAndTheButtonFollowsTheLastChange)
{
    openHub();
    auto *view = openRow<VoIPSettingsView>(4);
    ASSERT_TRUE(view);
    QLineEdit *field = view->stunServer()->lineEdit();
    // Nothing has been changed yet, so there is nothing to apply.
    EXPECT_FALSE(view->applyButton()->isVisible());
    const QString help = view->findChild<QLabel *>(QStringLiteral("stunHelp"))->text();
    EXPECT_TRUE(help.contains(QStringLiteral("stun.public.test:19302"))) << help.toStdString();
    EXPECT_TRUE(help.contains(QStringLiteral("stun.service.test:3478"))) << help.toStdString();
    // Typed character by character: every valid text on the way is stored, the rest never.
    struct Step {
        const char *typed; // "\b" clears the field, a leading "^" types at its start
        const char *stored;
        bool button;
    };
    // The steps build on each other, as the field keeps its text between them. "stun.own.com" has
    // no port and stores nothing; ":3" completes the first valid text. After " x" the stored
    // server stays, but the button goes. Clearing the field is valid and stores an empty server.
    // Blanks around the text are cut off before storing, while "x " typed in front leaves a blank
    // inside, which is refused.
    const Step steps[] = {
        {"s", "", false},
        {"tun.own.com", "", false},
        {":3", "stun.own.com:3", true},
        {"478", "stun.own.com:3478", true},
        {" x", "stun.own.com:3478", false},
        {"\b", "", true},
        {"  stun.own.com:3479  ", "stun.own.com:3479", true},
        {"^x ", "stun.own.com:3479", false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.typed);
        const QString typed = QString::fromUtf8(step.typed);
        field->setFocus();
        if (typed == QLatin1String("\b")) {
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Backspace);
        } else if (typed.startsWith(u'^')) {
            // Puts the cursor in front of the text without selecting it, so the typed characters
            // are inserted and replace nothing.
            field->home(false);
            QTest::keyClicks(field, typed.mid(1));
        } else {
            field->end(false);
            QTest::keyClicks(field, typed);
        }
        settlePage();
        // After an invalid text this is still the last valid one, so a half-typed server does not
        // reach the store.
        EXPECT_EQ(stored().voIPSettings.userSTUNServer, step.stored);
        EXPECT_EQ(view->applyButton()->isVisible(), step.button);
        // The error and the button exclude each other: in each step exactly one of them is shown.
        EXPECT_EQ(view->stunServer()->shownError().has_value(), !step.button);
    }
    // The decline switch leaves the server's status alone.
    view->declineInbound()->click();
    settlePage();
    EXPECT_FALSE(stored().voIPSettings.declineInbound);
    // The last server text was invalid, so the button stays hidden even though another setting on
    // the page has just changed.
    EXPECT_FALSE(view->applyButton()->isVisible());
    EXPECT_EQ(stored().voIPSettings.userSTUNServer, "stun.own.com:3479");
}

TEST_F(SettingsPagesTest, AStoredServerThatIsNotValidShowsItsErrorAndIsNeverUsed)
{
    // As the server's copy of the settings may hold it.
    store([](Settings &s) { s.voIPSettings.userSTUNServer = QStringLiteral("stun.own.com:3478 -x"); });
    openHub();
    auto *view = openRow<VoIPSettingsView>(4);
    EXPECT_EQ(view->stunServer()->lineEdit()->text(), "stun.own.com:3478 -x");
    EXPECT_TRUE(view->stunServer()->shownError().has_value());
    // The reconnect is requested from the bloc directly, so it does not depend on the page's
    // button.
    voipBloc->add(ReconnectVoIPEvent{});
    settlePage();
    advance(1s);
    // The checks below read the last stack, so there has to be one. An empty list would also let
    // them prove nothing.
    ASSERT_FALSE(sipStacks.made.empty());
    for (const QString &server : sipStacks.last().settings.iceServers)
        EXPECT_FALSE(server.contains(QStringLiteral("own.com"))) << server.toStdString();
    // A valid one with blanks around it is used without them.
    store([](Settings &s) { s.voIPSettings.userSTUNServer = QStringLiteral(" stun.own.com:3478 "); });
    voipBloc->add(ReconnectVoIPEvent{});
    settlePage();
    advance(1s);
    // `value(0)` gives an empty string when the list is empty, so a missing server fails the
    // comparison instead of reading past the end. The stored blanks are gone and the "stun:"
    // scheme is put in front.
    EXPECT_EQ(sipStacks.last().settings.iceServers.value(0), "stun:stun.own.com:3478");
}

TEST_F(SettingsPagesTest, ApplyChangesNowReconnectsAtOnceWithoutCallsAndAsksFirstDuringOne)
{
    openHub();
    auto *view = openRow<VoIPSettingsView>(4);
    typeServer(view, QStringLiteral("stun.own.com:3478"));
    settlePage();
    // A reconnect shows as one more stack made, so the counts below are relative to this number.
    const std::size_t stacks = sipStacks.made.size();
    view->applyButton()->click();
    settlePage();
    advance(1s);
    settlePage();
    ASSERT_EQ(sipStacks.made.size(), stacks + 1);
    EXPECT_EQ(sipStacks.last().settings.iceServers.value(0), "stun:stun.own.com:3478");
    // Once applied, the change is no longer pending and the button goes.
    EXPECT_FALSE(view->applyButton()->isVisible());

    // With a call ringing, the view asks; "No" keeps the user agent and the call.
    auto call =
        std::make_shared<FakeSipCall>(QStringLiteral("1"), sip::SipCallDirection::incoming, QStringLiteral("486001"));
    sipStacks.last().report(call, sip::SipCallStateKind::initiation);
    settlePage();
    // The call must have reached the bloc, because its presence is what makes the view ask.
    ASSERT_EQ(voipBloc->state().calls().size(), 1);
    // An empty server is a valid change, so the button comes back.
    typeServer(view, QString());
    settlePage();
    view->applyButton()->click();
    settlePage();
    ASSERT_TRUE(view->confirmation());
    view->confirmation()->content()->findChild<QAbstractButton *>(QStringLiteral("confirmNo"))->click();
    settlePage();
    advance(1s);
    // After "No" there is no new stack, and the button stays because the change is still waiting
    // to be applied.
    EXPECT_EQ(sipStacks.made.size(), stacks + 1);
    EXPECT_TRUE(view->applyButton()->isVisible());

    view->applyButton()->click();
    settlePage();
    ASSERT_TRUE(view->confirmation());
    view->confirmation()->content()->findChild<QAbstractButton *>(QStringLiteral("confirmYes"))->click();
    settlePage();
    advance(1s);
    settlePage();
    // The first apply made one stack and "Yes" made the second; the refused one in between added
    // none.
    ASSERT_EQ(sipStacks.made.size(), stacks + 2);
    // The cleared server is no longer used, so something else, or nothing, is first in the list.
    EXPECT_NE(sipStacks.last().settings.iceServers.value(0), "stun:stun.own.com:3478");
    EXPECT_FALSE(view->applyButton()->isVisible());
}

} // namespace
