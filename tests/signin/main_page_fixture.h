#pragma once

// The real program root signed in against the fake service, with and without a real SIP server.

#include "app/app_repositories.h"
#include "app/app_services.h"
#include "app/app_shutdown.h"
#include "app/qel_app.h"
#include "views/core/core_close_app_dialog_view.h"
#include "views/core/core_notifications_view.h"
#include "views/core/core_page.h"
#include "views/login/login_view.h"
#include "platform/qt_window_control.h"
#include "repositories/sipua_repository.h"
#include "signin/signin_fixture.h"
#include "support/kamailio_harness.h"
#include "support/test_services.h"
#include "support/test_tls.h"
#include "ui/buttons/custom_button.h"
#include "ui/buttons/hyperlink_button.h"
#include "ui/form/form_fields.h"
#include "ui/indicators/loading_view.h"
#include "ui/navigator.h"
#include "ui/notifications/snack_bar.h"
#include "ui/widgets/card_button.h"
#include "ui/widgets/privacy_policy.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace merrow::test {

using namespace std::chrono_literals;

// The real root, repositories and pages over a fresh store, talking to the fake service.
class SignInFlow : public SignInFixture {
protected:
    SignInFlow() : config(fake.baseUrl(), timers.source()) {}
    void SetUp() override { startRoot(); }
    void startRoot()
    {
        system.provideTo(services, store);
        window.resize(400, 710);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        root = new QelApp(services, timers.source(), QStringLiteral("https://site.test#chat_link"), &window);
        layout->addWidget(root);
        window.show();
    }

    // Lets queued events run, then moves virtual time on.
    void advance(std::chrono::milliseconds by)
    {
        QCoreApplication::processEvents();
        timers.advance(by);
        QCoreApplication::processEvents();
    }
    LoginView *loginView() const { return qobject_cast<LoginView *>(root->navigator().topPage()); }
    QLineEdit *edit(const char *name) const
    {
        return loginView()->findChild<OutlinedTextField *>(QString::fromLatin1(name))->lineEdit();
    }
    CardButton *sipCard(const QString &sip) const
    {
        for (CardButton *card : loginView()->findChildren<CardButton *>(QStringLiteral("sipCard")))
            if (card->property("sip").toString() == sip)
                return card;
        return nullptr;
    }
    QString alertText()
    {
        SnackBar *bar = SnackBarHost::of(&window)->current();
        return bar ? bar->text() : QString();
    }
    bool reachLogin()
    {
        return waitUntil([this] {
            advance(100ms);
            return root->navigator().topRouteName() == "/login" && loginView();
        });
    }

    TestAppConfig config;
    TestServices system{config};
    AppServices services;
    QWidget window;
    QelApp *root = nullptr;
};

// The same with a real SIP server: the chosen SIP login registers once the main page opens.
class SignInFlowWithKamailio : public SignInFlow {
protected:
    void SetUp() override
    {
        if (!KamailioHarness::available())
            GTEST_SKIP() << "kamailio is not installed";
        kamailio = std::make_unique<KamailioHarness>(
            QList<KamailioHarness::User>{{QStringLiteral("101-201"), manager.sipPassword}});
        kamailio->start();
        trustTestCa();
        StageValues stage = config.urls.stage().values();
        stage.sipPort = kamailio->port();
        config.urls.ensureInitialized(std::make_shared<ProdStage>(stage));
        startRoot();
    }
    std::unique_ptr<KamailioHarness> kamailio;
};

// The main page of the real root, signed in against the fake service and the test Kamailio.
class MainPageWithKamailio : public SignInFlowWithKamailio {
protected:
    bool signIn()
    {
        if (!reachLogin())
            return false;
        QTest::keyClicks(edit("usernameField"), manager.email);
        QTest::keyClicks(edit("passwordField"), manager.password);
        QTest::keyClick(edit("passwordField"), Qt::Key_Return);
        if (!waitUntil([this] { return sipCard("101-201") != nullptr; }))
            return false;
        sipCard("101-201")->click();
        return waitUntil([this] { return corePage() != nullptr; });
    }
    CorePage *corePage() const { return qobject_cast<CorePage *>(root->navigator().topPage()); }
    // Whether the SIP server banner is on screen, moving virtual time on so its fades run.
    bool pbxBannerShown()
    {
        advance(100ms);
        return !corePage()->notifications()->switcher(CoreBanner::pbx)->isHidden();
    }
};

} // namespace merrow::test
