/*
 * Drives the app through its real widgets, from typed credentials over the account list to the
 * main page, and back out by sign-out or closing. The service is a fake; the fixtures with
 * Kamailio in their name add a running SIP server. Tests first bring up the login page or sign in,
 * then find widgets by object name and wait on conditions, since replies, page changes and
 * deletions arrive through the event loop. Several waits also step virtual time or flush deferred
 * deletes inside the polled condition, because the awaited state depends on them.
 */
#include "main_page_fixture.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>

using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

TEST_F(SignInFlow, TypedCredentialsAndAChosenSipLoginReachCoreAndSignOutReturnsToLogin)
{
    EXPECT_EQ(root->navigator().topRouteName(), "/");
    ASSERT_TRUE(reachLogin());
    EXPECT_EQ(alertText(), ""); // a plain sign-out brings no message

    QTest::keyClicks(edit("usernameField"), manager.email);
    QTest::keyClicks(edit("passwordField"), manager.password);
    QTest::mouseClick(loginView()->findChild<PrimaryButton *>(QStringLiteral("loginButton")), Qt::LeftButton);
    // The cards appear once the reply to the submitted form has been handled, so clicking one has
    // to wait for that.
    ASSERT_TRUE(waitUntil([this] { return sipCard("101-201") != nullptr; }));
    EXPECT_EQ(loginView()->findChildren<QWidget *>(QStringLiteral("noSipAccounts")).size(), 1); // gamma

    // The message from the submission still stands while the accounts are listed; the check on the
    // main page below is that it has gone.
    EXPECT_EQ(alertText(), "Authentication in progress");
    sipCard("101-201")->click();
    ASSERT_TRUE(waitUntil([this] { return root->navigator().topRouteName() == "/core"; }));
    // The sign-in's message leaves with the login page: nothing of it stays over the main page.
    EXPECT_TRUE(waitUntil([this] {
        // Flushes objects waiting in deleteLater(), so that the old page and its message can
        // really go while the test polls.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return SnackBarHost::of(&window)->current() == nullptr;
    }));
    EXPECT_FALSE(SnackBarHost::of(&window)->isVisible());
    // Choosing the card decides what is stored: account 101 with the SIP login 101-201 and the
    // manager's SIP password, not the password typed into the form.
    const std::optional<User> user = users.getUser();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->id, 101);
    EXPECT_EQ(user->qelSip, "101-201");
    EXPECT_EQ(user->qelPassword, manager.sipPassword);

    // Sign-out has to empty both the stored user and the form: the email typed above must not be
    // there when the login page returns.
    root->authenticationBloc().add(AuthenticationLogoutRequested{});
    ASSERT_TRUE(reachLogin());
    EXPECT_FALSE(users.getUser());
    EXPECT_EQ(edit("usernameField")->text(), "");
}

// Typing goes to the username field at once, without a Tab or a click first; so does it after the
// account list's back arrow.
TEST_F(SignInFlow, TheLoginPageStartsWithTheKeyboardInTheUsernameField)
{
    // Qt gives keyboard focus to a widget of the active window, so focusWidget() says nothing
    // useful until the window is active.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(reachLogin());
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), edit("usernameField"));
    // The keys go to whichever widget has the focus, not to the field by name, so the text
    // arriving in the field proves where typing lands.
    QTest::keyClicks(QApplication::focusWidget(), manager.email);
    EXPECT_EQ(edit("usernameField")->text(), manager.email);

    // The password also goes to the focused widget: if Tab led anywhere but the password field,
    // the sign-in would fail and no card would appear.
    QTest::keyClick(edit("usernameField"), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), manager.password);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return sipCard("101-201") != nullptr; }));
    loginView()->findChild<QToolButton *>(QStringLiteral("accountsBack"))->click();
    ASSERT_TRUE(waitUntil([this] { return edit("usernameField")->isVisible(); }));
    EXPECT_EQ(QApplication::focusWidget(), edit("usernameField"));
}

TEST_F(SignInFlowWithKamailio, TheChosenSipLoginRegistersAfterSignIn)
{
    ASSERT_TRUE(reachLogin());
    QTest::keyClicks(edit("usernameField"), manager.email);
    QTest::keyClicks(edit("passwordField"), manager.password);
    QTest::keyClick(edit("passwordField"), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return sipCard("101-201") != nullptr; }));
    sipCard("101-201")->click();
    ASSERT_TRUE(waitUntil([this] { return root->navigator().topRouteName() == "/core"; }));
    // Registration runs against a live server in real time, hence the longer limit; the server's
    // output is printed when it is missed.
    EXPECT_TRUE(waitUntil([this] { return services.get<SIPUARepository>().isRegistered(); }, 15s))
        << kamailio->output().toStdString();

    // Signing out stops it again once the main page has gone.
    root->authenticationBloc().add(AuthenticationLogoutRequested{});
    ASSERT_TRUE(reachLogin());
    // Both steps belong in the poll: virtual time has to move for timed work to run, and the main
    // page has to be deleted before the user agent lets go of its connection.
    EXPECT_TRUE(waitUntil([this] {
        advance(100ms);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !services.get<SIPUARepository>().isConnected();
    }));
}

TEST_F(SignInFlow, EnterSubmitsAndEachFailureIsAnnouncedOncePerNewState)
{
    ASSERT_TRUE(reachLogin());
    QTest::keyClicks(edit("usernameField"), manager.email);
    // Long enough to pass the form's own length check, so the request is sent and the refusal
    // comes from the service.
    QTest::keyClicks(edit("passwordField"), QStringLiteral("wrong-password"));
    QTest::keyClick(edit("passwordField"), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return alertText() == "Exception: Incorrect login or password"; }));
    EXPECT_EQ(fake.requestsFor("qelApplicationGetSips").size(), 1u);

    // Clears the first alert, so that whatever text is seen from here on belongs to a new one.
    SnackBarHost::of(&window)->dismissCurrent();
    window.resize(420, 700); // a rebuild is no new state: no new alert
    QCoreApplication::processEvents();
    EXPECT_EQ(alertText(), "");

    // The fields keep their text after a failure, so Return in the other field submits the same
    // pair, and the request count goes from 1 to 2.
    QTest::keyClick(edit("usernameField"), Qt::Key_Return); // the same failure again: announced again
    ASSERT_TRUE(waitUntil([this] { return alertText() == "Exception: Incorrect login or password"; }));
    EXPECT_EQ(fake.requestsFor("qelApplicationGetSips").size(), 2u);
}

TEST_F(SignInFlow, ShortInputsSubmitNothingAndShowTheirErrorsOnceTyped)
{
    ASSERT_TRUE(reachLogin());
    auto *username = loginView()->findChild<OutlinedTextField *>(QStringLiteral("usernameField"));
    // An untouched field shows no error although it is empty.
    EXPECT_FALSE(username->shownError());
    // Three and seven characters are too short for their fields, so Return marks both and sends
    // nothing.
    QTest::keyClicks(edit("usernameField"), QStringLiteral("abc"));
    QTest::keyClicks(edit("passwordField"), QStringLiteral("1234567"));
    QTest::keyClick(edit("passwordField"), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(username->shownError());
    EXPECT_TRUE(loginView()->findChild<OutlinedTextField *>(QStringLiteral("passwordField"))->shownError());
    EXPECT_TRUE(fake.requestsFor("qelApplicationGetSips").empty());
}

TEST_F(SignInFlow, AConflictSignOutArrivesWithTheSupportMessage)
{
    ASSERT_TRUE(reachLogin());
    // The argument true marks the sign-out as a conflict, which brings the support message instead
    // of the silent sign-out seen in the first test.
    services.get<AuthenticationRepository>().logout(true);
    ASSERT_TRUE(waitUntil([this] {
        advance(100ms);
        return loginView() && alertText().startsWith("Your SIP account is logged in from another device");
    }));
    // The pointer is kept so that the check after 30 s of virtual time shows the very same bar,
    // not a new one with the same text.
    SnackBar *bar = SnackBarHost::of(&window)->current();
    ASSERT_TRUE(bar->content().link);
    EXPECT_EQ(bar->content().link->text, "support.");
    EXPECT_EQ(bar->content().link->url, "https://site.test#chat_link");
    advance(30s); // stays until dismissed
    EXPECT_EQ(SnackBarHost::of(&window)->current(), bar);
}

TEST_F(SignInFlow, NeitherFieldErrorsNorTheSpinnerMoveTheForm)
{
    ASSERT_TRUE(reachLogin());
    // The transition is ended first, so that the positions taken below are those of the settled
    // page.
    root->navigator().finishTransition();
    LoginView *view = loginView();
    // Places are relative to the login view, so a shift of the whole page or window does not count
    // as movement.
    auto place = [view](QWidget *widget) { return QRect(widget->mapTo(view, QPoint(0, 0)), widget->size()); };
    // The button itself is not in the list, as it hides while the spinner runs; the slot around it
    // must keep its place and size.
    const std::vector<QWidget *> parts{
        view->findChild<QWidget *>(QStringLiteral("usernameField")),
        view->findChild<QWidget *>(QStringLiteral("passwordField")),
        view->findChild<QWidget *>(QStringLiteral("forgotPasswordLink")),
        view->findChild<QWidget *>(QStringLiteral("submitSlot")),
        view->findChild<PrivacyPolicy *>(),
    };
    for (QWidget *part : parts)
        ASSERT_NE(part, nullptr);
    auto *button = view->findChild<PrimaryButton *>(QStringLiteral("loginButton"));
    auto *spinner = view->findChild<QWidget *>(QStringLiteral("loginProgress"));
    auto places = [&] {
        // Layout changes are posted as events. Read without this, the geometry would still be that
        // of the previous state and the comparison would prove nothing.
        QCoreApplication::processEvents();
        std::vector<QRect> out;
        for (QWidget *part : parts)
            out.push_back(place(part));
        return out;
    };
    const std::vector<QRect> idle = places();
    // Saved now, while the button is still visible; the spinner is measured against it at the end.
    const QRect buttonPlace = place(button);

    // Both fields show their errors.
    QTest::keyClicks(edit("usernameField"), QStringLiteral("abc"));
    QTest::keyClicks(edit("passwordField"), QStringLiteral("1234567"));
    QTest::keyClick(edit("passwordField"), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([view] {
        return view->findChild<OutlinedTextField *>(QStringLiteral("usernameField"))->shownError()
            && view->findChild<OutlinedTextField *>(QStringLiteral("passwordField"))->shownError();
    }));
    EXPECT_EQ(places(), idle);

    // A submission the service never answers: the spinner stands where the button stood.
    fake.queueRpc(QStringLiteral("qelApplicationGetSips"), FakeReply::neverAnswer());
    // Typing adds to what a field holds, so without clearing the email would follow "abc".
    edit("usernameField")->clear();
    edit("passwordField")->clear();
    QTest::keyClicks(edit("usernameField"), manager.email);
    QTest::keyClicks(edit("passwordField"), manager.password);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([spinner] { return spinner->isVisible(); }));
    EXPECT_FALSE(button->isVisible());
    EXPECT_EQ(places(), idle);
    // Just the spinner's centre has to lie in the button's old rectangle, so the two may differ in
    // size.
    EXPECT_TRUE(buttonPlace.contains(place(spinner).center()));
}

TEST_F(MainPageWithKamailio, TheSipBannerFollowsKamailio)
{
    ASSERT_TRUE(signIn());
    SIPUARepository &sip = services.get<SIPUARepository>();
    EXPECT_TRUE(waitUntil([&] { return sip.isRegistered() && !pbxBannerShown(); }, 15s))
        << kamailio->output().toStdString();

    // With the server gone the banner has to come up by itself, with no action from the user.
    kamailio->stop();
    EXPECT_TRUE(waitUntil([&] { return pbxBannerShown(); }, 15s));

    kamailio->start();
    // Registered again and the banner gone (its 2 s fade-out runs on virtual time).
    EXPECT_TRUE(waitUntil([&] { return !pbxBannerShown() && sip.isRegistered(); }, 15s))
        << kamailio->output().toStdString();
}

TEST_F(MainPageWithKamailio, ClosingWithNoCallUnregistersBeforeTheLoopQuits)
{
    // The starting values are ones the final checks refuse, so the test cannot pass on state that
    // the quit callback never recorded.
    int quits = 0;
    int retiringAtQuit = -1;
    bool registeredAtQuit = true;
    // Provided before signIn(), so that the main page closes through this instance. Its last
    // argument is the quit step, which here records the user agent's state at that moment instead
    // of ending the test's event loop.
    services.provide<AppShutdown>([&](AppServices &s) {
        return std::make_unique<AppShutdown>(store, s.get<SIPUARepository>(), s.get<WindowControl>(),
                                             s.get<TimeSource>(), [&] {
                                                 SIPUARepository &sip = services.get<SIPUARepository>();
                                                 retiringAtQuit = sip.retiringCount();
                                                 registeredAtQuit = sip.isRegistered();
                                                 ++quits;
                                             });
    });
    ASSERT_TRUE(signIn());
    SIPUARepository &sip = services.get<SIPUARepository>();
    // Without a registration in place there would be nothing to take back, and the check that it
    // is gone at quit would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return sip.isRegistered(); }, 15s)) << kamailio->output().toStdString();

    // The window's close button, intercepted by the main controller: the dialog asks.
    WindowControl &windowControl = services.get<WindowControl>();
    ASSERT_TRUE(windowControl.isPreventClose());
    Q_EMIT windowControl.closeRequested();
    CoreCloseAppDialogView *view = corePage()->closeDialog();
    // The dialog may appear in a later turn of the event loop; the poll waits for it while virtual
    // time stands still.
    ASSERT_TRUE(waitUntil([&] {
        advance(0ms);
        return view->dialog() != nullptr;
    }));
    view->dialog()->findChild<QAbstractButton *>(QStringLiteral("yesButton"))->click();

    // The user agent stops (its unREGISTER answered, its connection closed) before the loop quits.
    EXPECT_TRUE(waitUntil(
        [&] {
            // The server answers in real time, so virtual time creeps by 1 ms a poll rather than
            // running far ahead of the answer to the unREGISTER.
            advance(1ms);
            return quits > 0;
        },
        10s));
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(retiringAtQuit, 0);
    EXPECT_FALSE(registeredAtQuit);
    // The interception must be lifted as well, or the window would still refuse to close.
    EXPECT_FALSE(windowControl.isPreventClose());
}
