// The signed-in program against the demo service (the code merrow-fake-service runs): the real root,
// routes and repositories, with the desktop's facilities faked.
#include "support/core_fixture.h"

#include "app/qel_app.h"
#include "ui/navigator.h"
#include "views/core/core_page.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QVBoxLayout>

using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

class CoreDemo : public CoreFixture {
protected:
    CoreDemo()
    {
        // The route builds its controllers from the registry: the fake devices and SIP stack.
        services.provideInstance<AudioDeviceRepository>(&audio);
        services.provideInstance<SIPUARepository>(sip.get());
    }
    ~CoreDemo() override { delete root; }

    void startProgram() { root = new QelApp(services, timers.source(), QStringLiteral("https://site.test#chat_link")); }
    bool toasted(const QString &body) const
    {
        return std::find(system.notifications.shown.begin(), system.notifications.shown.end(),
                         std::pair{QStringLiteral("Dear Manager"), body})
            != system.notifications.shown.end();
    }
    // POSTs to the demo service's admin call as a person trying the program would (curl).
    QByteArray postClientMessage(const QByteArray &body)
    {
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(demo.api().baseUrl() + QString::fromLatin1(FakeDemoService::clientMessagePath)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        std::unique_ptr<QNetworkReply> reply(network.post(request, body));
        if (!waitUntil([&] { return reply->isFinished(); }))
            return {};
        return reply->readAll();
    }

    QelApp *root = nullptr;
};

} // namespace

TEST_F(CoreDemo, ASignedInProgramReportsConnectsCountsAndNotifies)
{
    startProgram();
    ASSERT_TRUE(waitUntil([this] { return root->navigator().topRouteName() == "/core"; }));
    auto *page = qobject_cast<CorePage *>(root->navigator().topPage());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(services.get<WindowControl>().isPreventClose());

    // The internet is found: the availability is reported.
    ASSERT_TRUE(waitUntil([this] { return system.probe && system.probe->pending(); }));
    system.probe->answer(true);
    EXPECT_TRUE(waitUntil([this] { return availabilityReports() == std::vector<bool>{false}; }));

    // Both channels connect; the badge shows the demo queue and the dialogs waiting for an answer.
    ASSERT_TRUE(channelsOpen());
    ASSERT_TRUE(waitUntil([this] { return !system.badge.shown.empty() && system.badge.shown.back().count == 4; }));
    EXPECT_EQ(page->core().state().navigationMenuNotifyValues, (std::map<int, int>{{0, 4}}));

    // A client writes: the demo service's admin call pushes it, the program notifies and recounts.
    EXPECT_EQ(postClientMessage(R"({"dialogId":"7104","text":"Is the order ready?"})"), R"({"pushed":1})");
    EXPECT_TRUE(waitUntil([this] { return toasted(QStringLiteral("You have a message from Marek Nowak")); }));
    EXPECT_TRUE(waitUntil([this] { return system.badge.shown.back().count == 5; }));
    EXPECT_EQ(postClientMessage(R"({"dialogId":"9999","text":"?"})"), R"({"error":"Dialog not found"})");

    // Signing out closes the session's controller: the channels close and nothing of it is left.
    root->authenticationBloc().add(AuthenticationLogoutRequested{});
    EXPECT_TRUE(waitUntil([this] {
        advance(100ms);
        return root->navigator().topRouteName() == "/login";
    }));
    // The main page goes when the event loop comes round (deleteLater), and its controllers with it.
    EXPECT_TRUE(waitUntil([this] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return demo.channels().openConnections() == 0;
    }));
    EXPECT_TRUE(logs.contains(QStringLiteral("CoreBloc:close")));
    EXPECT_EQ(connectivity().listenerCount(), 1U); // the authentication controller's own
    EXPECT_EQ(audio.listenerCount(), 0);
}
