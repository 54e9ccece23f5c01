// The built program, signed in and in a call with the demo peer (the demo service with its Kamailio),
// sent SIGTERM: nobody is there to answer a question, so it ends the call with BYE, unregisters and
// exits with status 0 within seconds.
#include "core/clock.h"
#include "data_providers/store_data_providers/local_storages/encrypted_local_storage.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "platform/secret_store.h"
#include "support/demo_service_process.h"
#include "support/fake_caller_info.h"
#include "support/fake_sign_in.h"
#include "support/kamailio_harness.h"
#include "support/program_process.h"
#include "support/wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>

using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

// Writes the demo manager, signed in with the SIP login 101-201, into the program's store as the
// login page leaves it.
void storeSignedInManager(const QString &storePath)
{
    const FakeManager manager;
    std::vector<Account> accounts;
    Account account;
    for (const auto &json : manager.accountsJson()) {
        accounts.push_back(Account::fromJson(json));
        if (accounts.back().id == 101)
            account = accounts.back();
    }
    QtTimers timers;
    std::unique_ptr<SecretStore> secrets = makeSystemSecretStore();
    EncryptedLocalStorage store(storePath, timers, secrets.get());
    store.init();
    Settings settings = account.settings ? *account.settings : Settings::defaultState();
    settings.accountsSettings.accounts = accounts;
    SettingsDataProvider(store).setSettings(settings);
    UserDataProvider(store).setUser(User::fromAccount(account,
                                                      {.appStatus = AppStatus::online,
                                                       .username = manager.email,
                                                       .password = manager.password,
                                                       .qelPassword = manager.sipPassword,
                                                       .qelSip = QStringLiteral("101-201"),
                                                       .apiToken = account.apiToken,
                                                       .crmIntegrationExists = account.crmIntegrationExists}));
    store.flush();
}

} // namespace

// Named after the demo service it needs, which runs with the Kamailio tests.
TEST(DemoService, ASignedInProgramInACallEndsItUnregistersAndExitsZeroOnSigterm)
{
    const QString program = programPath();
    if (program.isEmpty() || fakeServicePath().isEmpty())
        GTEST_SKIP() << "merrow-desk or merrow-fake-service is not built";
    if (!KamailioHarness::available())
        GTEST_SKIP() << "kamailio is not installed: run scripts/setup";
    DemoServiceProcess service;
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    ASSERT_TRUE(service.waitForOutput("demo peer: registered as")) << service.output().toStdString();

    ProgramHome folders;
    ASSERT_TRUE(QDir().mkpath(folders.dataFolder()));
    storeSignedInManager(folders.dataFolder() + QStringLiteral("/local_store.json"));
    QProcessEnvironment env = folders.environment();
    env.insert(QStringLiteral("MERROW_STAGE_FILE"), service.stageFile());
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    // The start link's number is dialled once the SIP login has registered; the peer answers.
    app.start(program, {QStringLiteral("tel:+") + FakeCallerInfo{}.knownCallerId});
    const auto finish = [&] {
        app.kill();
        app.waitForFinished(5000);
        return false;
    };
    ASSERT_TRUE(service.waitForOutput("demo peer: call with 101-201 answered", 30s) || finish())
        << service.output().toStdString() << "\nprogram:\n"
        << app.readAll().toStdString();

    QElapsedTimer took;
    took.start();
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return app.state() == QProcess::NotRunning; }, 10s) || finish());
    EXPECT_LT(took.elapsed(), 5000);
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << app.readAll().toStdString();
    EXPECT_TRUE(service.waitForOutput("demo peer: call with 101-201 ended by the other side", 5s))
        << service.output().toStdString();
    static const QRegularExpression unregistered(QStringLiteral("REGISTER of sip:101-201@\\S+ saved, Expires: 0\\b"));
    EXPECT_TRUE(waitUntil([&] { return unregistered.match(QString::fromUtf8(service.output())).hasMatch(); }, 5s))
        << service.output().toStdString();
}
