/*
 * Runs the program's real widget tree inside this process against a demo service in a child
 * process, and drives it through its own fields and buttons. startService() has to come first,
 * because it loads the stage from which build() makes the configuration and adminPost() its URLs.
 * signIn() then builds the tree and goes through the login page, while restart() rebuilds it over
 * the same store file. Waits on the program go through waitFor(), and a failed start or sign-in
 * leaves its reason in m_error.
 */
#include "support/demo_program.h"

#include "app/qel_app.h"
#include "views/core/core_page.h"
#include "views/login/login_view.h"
#include "repositories/sipua_repository.h"
#include "support/fake_caller_info.h"
#include "support/fake_demo_service.h"
#include "support/fake_sign_in.h"
#include "support/kamailio_agent.h"
#include "support/wait.h"
#include "ui/form/form_fields.h"
#include "ui/navigator.h"
#include "ui/widgets/card_button.h"

#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QVBoxLayout>

namespace merrow::test {

namespace {

const QString kManagerLogin = QStringLiteral("101-201");

} // namespace

DemoProgram::DemoProgram(TimeSource time, std::function<void()> pump) : m_time(time), m_pump(std::move(pump))
{}

DemoProgram::~DemoProgram()
{
    // Deleted by hand so that the root is gone before the service stops; left to m_window, it
    // would outlive the service.
    delete m_root;
    m_root = nullptr;
    m_service.stop();
}

bool DemoProgram::waitFor(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    return waitUntil(
        [&] {
            // Pumped before each check, so that done() sees the effect of timers that have just
            // come due.
            if (m_pump)
                m_pump();
            return done();
        },
        limit);
}

bool DemoProgram::startService()
{
    if (!m_service.start()) {
        m_error = QStringLiteral("the demo service did not start: ") + QString::fromUtf8(m_service.output());
        return false;
    }
    // A ready service does not mean a registered peer, so this waits for the peer's own log line,
    // prefix included.
    const QByteArray registered = "demo peer: registered as " + FakeCallerInfo{}.knownCallerId.toUtf8();
    if (!m_service.waitForOutput(registered)) {
        m_error = QStringLiteral("the demo peer did not register: ") + QString::fromUtf8(m_service.output());
        return false;
    }
    m_stage = m_service.stage();
    installExtraCaCertificates(m_stage.extraCaCertificates);
    return true;
}

void DemoProgram::build()
{
    m_store = std::make_unique<PreferencesLocalStorage>(m_dir.filePath(QStringLiteral("store.json")), *m_time.timers);
    m_store->init();
    m_config = std::make_unique<TestAppConfig>(m_stage.apiBaseUrl, m_time);
    // Changes a copy, so m_stage keeps the service's values for the next build(). With no STUN
    // servers and with loopback candidates, ICE stays on this machine.
    StageValues stage = m_stage;
    stage.serviceStunServer.clear();
    stage.publicStunServers.clear();
    stage.iceLoopbackCandidates = true;
    m_config->urls.ensureInitialized(std::make_shared<ProdStage>(stage));
    m_system = std::make_unique<TestServices>(*m_config);
    m_system->provideTo(*m_services, *m_store);

    // The window outlives a restart: the second build() finds the layout in place and only adds a
    // new root.
    if (!m_window.layout()) {
        auto *layout = new QVBoxLayout(&m_window);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    m_root = new QelApp(*m_services, m_time, QStringLiteral("https://site.test#chat_link"), &m_window);
    m_window.layout()->addWidget(m_root);
    m_window.show();
}

bool DemoProgram::waitForMainPage()
{
    SIPUARepository &sip = m_services->get<SIPUARepository>();
    if (!waitFor([&] { return corePage() && sip.isRegistered(); }, kNetworkWait)) {
        m_error =
            QStringLiteral("the SIP login did not register on the main page: ") + QString::fromUtf8(m_service.output());
        return false;
    }
    return true;
}

bool DemoProgram::restart()
{
    delete m_root;
    m_root = nullptr;
    // Runs the pending deleteLater() calls now, while the services those objects may use still
    // exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // build() opens a new store on the same file, so what this one still holds has to be written
    // first.
    m_store->flush();
    // The old services go here, before the system, configuration and store they were set up with;
    // build() fills the new, empty set.
    m_services = std::make_unique<AppServices>();
    m_system.reset();
    m_config.reset();
    m_store.reset();
    build();
    return waitForMainPage();
}

bool DemoProgram::signIn(QSize size)
{
    m_window.resize(size);
    build();

    // Looked up at each use, not kept: the top page changes during sign-in, and the cast gives
    // null for any other page.
    auto login = [this] { return qobject_cast<LoginView *>(topPage()); };
    auto edit = [&](const char *name) {
        return login()->findChild<OutlinedTextField *>(QString::fromLatin1(name))->lineEdit();
    };
    if (!waitFor([&] { return m_root->navigator().topRouteName() == "/login" && login(); }, kNetworkWait)) {
        m_error = QStringLiteral("the login page did not come");
        return false;
    }
    const FakeManager manager;
    QTest::keyClicks(edit("usernameField"), manager.email);
    QTest::keyClicks(edit("passwordField"), manager.password);
    QTest::keyClick(edit("passwordField"), Qt::Key_Return);
    CardButton *card = nullptr;
    // Polled until the cards come: each carries its SIP login in the "sip" property, and the match
    // stays in card for the click after the wait.
    auto findCard = [&] {
        if (!login())
            return false;
        for (CardButton *c : login()->findChildren<CardButton *>(QStringLiteral("sipCard")))
            if (c->property("sip").toString() == kManagerLogin)
                card = c;
        return card != nullptr;
    };
    if (!waitFor(findCard, kNetworkWait)) {
        m_error = QStringLiteral("the SIP login 101-201 was not offered");
        return false;
    }
    card->click();
    return waitForMainPage();
}

CorePage *DemoProgram::corePage() const
{
    return m_root ? m_root->findChild<CorePage *>() : nullptr;
}

QWidget *DemoProgram::topPage() const
{
    return m_root ? m_root->navigator().topPage() : nullptr;
}

bool DemoProgram::askPeerToCall()
{
    return adminPost(FakeDemoService::peerCallPath, QByteArrayLiteral("{\"to\":\"101-201\"}"));
}

bool DemoProgram::adminPost(const char *path, const QByteArray &json)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(m_stage.apiBaseUrl + QString::fromLatin1(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // The reply is a child of network. Declared after it, the reply is deleted first and leaves
    // its parent, so it is not deleted twice.
    std::unique_ptr<QNetworkReply> reply(network.post(request, json));
    if (!waitFor([&] { return reply->isFinished(); }, kNetworkWait))
        return false;
    // A request that got no HTTP response has no status attribute, which reads as 0 and so counts
    // as a failure.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
}

} // namespace merrow::test
