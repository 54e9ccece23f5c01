// The signed-in program against the demo service (the code merrow-fake-service runs): the real root,
// routes and repositories, with the desktop's facilities faked.
#include "support/core_fixture.h"
#include "support/test_tls.h"

#include "app/qel_app.h"
#include "platform/connectivity_monitor.h"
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
    // POSTs to one of the demo service's admin calls as a person trying the program would (curl).
    QByteArray post(const char *adminPath, const QByteArray &body)
    {
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(demo.api().baseUrl() + QString::fromLatin1(adminPath)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        std::unique_ptr<QNetworkReply> reply(network.post(request, body));
        if (!waitUntil([&] { return reply->isFinished(); }))
            return {};
        return reply->readAll();
    }
    QByteArray postClientMessage(const QByteArray &body) { return post(FakeDemoService::clientMessagePath, body); }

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

// The admin call that shows the update sheet or a version banner: the next version check answers
// the severity asked for, once; a severity the program does not know is refused.
TEST_F(CoreDemo, TheNextVersionCheckAnswersTheSeverityAskedFor)
{
    ASSERT_TRUE(startAndSettle());
    ASSERT_TRUE(idle());
    EXPECT_EQ(core->state().newVersionSeverity, NewVersionSeverity::none);
    const std::size_t checks = demo.api().requestsFor(QStringLiteral("checkVersion")).size();
    for (const char *severity : {"critical", "minor"}) {
        SCOPED_TRACE(severity);
        EXPECT_EQ(post(FakeDemoService::nextVersionPath, QByteArray(R"({"severity":")") + severity + R"("})"),
                  QByteArray(R"({"nextVersionCheck":")") + severity + R"("})");
        core->add(CheckVersionEvent{});
        advance(CoreBloc::kCheckVersionDelay);
        EXPECT_TRUE(waitUntil([&] {
            QCoreApplication::processEvents();
            return newVersionSeverityName(core->state().newVersionSeverity) == QLatin1String(severity);
        }));
    }
    EXPECT_EQ(post(FakeDemoService::nextVersionPath, R"({"severity":"urgent"})"),
              R"({"error":"severity: critical, major, minor or none"})");
    EXPECT_EQ(demo.api().requestsFor(QStringLiteral("checkVersion")).size(), checks + 2);
    // Asked for once: the check after answers as before.
    core->add(CheckVersionEvent{});
    advance(CoreBloc::kCheckVersionDelay);
    EXPECT_TRUE(waitUntil([&] { return demo.api().requestsFor(QStringLiteral("checkVersion")).size() == checks + 3; }));
    ASSERT_TRUE(idle());
    EXPECT_EQ(core->state().newVersionSeverity, NewVersionSeverity::minor);
}

// The stage's web addresses open small pages of the demo on 127.0.0.1, and the admin call "offline"
// has the API server refuse connections for the time asked (the internet banner), then answer again.
TEST(DemoServicePages, WebLinksStayOnLoopbackAndTheServiceGoesOfflineForAWhile)
{
    trustTestCa();
    FakeDemoService demo;
    const StageValues stage = demo.stage();
    for (const QString &address : {stage.siteUrl, stage.webAppUrl, stage.reportsUrl})
        EXPECT_TRUE(address.startsWith(QStringLiteral("http://127.0.0.1:"))) << address.toStdString();
    EXPECT_TRUE(stage.personalDataEmail.endsWith(QStringLiteral("@example.com")));

    QNetworkAccessManager network;
    const auto get = [&network](const QString &url) {
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(url))));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        return std::pair{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    };
    const ProdStage urls(stage);
    for (const auto &[url, title] : std::vector<std::pair<QString, QByteArray>>{
             {urls.termsOfUseUrl(), "Terms of use"},
             {urls.downloadUrl(), "Download"},
             {urls.supportChatUrl(), "Support chat"},
             {stage.siteUrl + QStringLiteral("/privacy-policy/"), "Privacy policy"},
             {stage.webAppUrl + QStringLiteral("/login?form=forgot-your-password"), "Forgotten password"}}) {
        const auto [status, body] = get(url);
        EXPECT_EQ(status, 200) << url.toStdString();
        EXPECT_TRUE(body.contains("<h1>" + title + "</h1>")) << body.toStdString();
    }

    QNetworkRequest request(QUrl(demo.api().baseUrl() + QString::fromLatin1(FakeDemoService::offlinePath)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    for (const QByteArray &bad : {QByteArray(R"({"seconds":0})"), QByteArray(R"({"seconds":601})"), QByteArray("{}")}) {
        std::unique_ptr<QNetworkReply> refused(network.post(request, bad));
        ASSERT_TRUE(waitUntil([&] { return refused->isFinished(); }));
        EXPECT_EQ(refused->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 400) << bad.toStdString();
    }
    // The program's own probe of the API server (as often as every 100 ms here) sees it go and come back.
    const TimeSource time = TimeSource::system();
    ConnectivityMonitor monitor(TcpConnectivityProbe::forUrl(demo.api().baseUrl(), Millis(2000), time.timers), time,
                                Millis(100), false);
    std::vector<ConnectivityStatus> seen;
    Subscription listening = monitor.listen([&seen](ConnectivityStatus status) { seen.push_back(status); });
    ASSERT_TRUE(waitUntil([&] { return seen == std::vector{ConnectivityStatus::connected}; }));
    std::unique_ptr<QNetworkReply> reply(network.post(request, R"({"seconds":1})"));
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->readAll(), R"({"offlineFor":1})");
    EXPECT_TRUE(waitUntil([&] {
        return seen == std::vector{ConnectivityStatus::connected, ConnectivityStatus::disconnected,
                                   ConnectivityStatus::connected};
    })) << seen.size();
}
