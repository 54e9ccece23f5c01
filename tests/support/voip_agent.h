#pragma once

// A signed-in program's telephony for tests and benchmarks against the test Kamailio.

#include "app/app_routes.h"
#include "app/app_services.h"
#include "bloc/voip/voip_bloc.h"
#include "core/app_urls.h"
#include "data_providers/store_data_providers/local_storages/preferences_local_storage.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "models/settings/settings.h"
#include "models/user.h"
#include "repositories/general_player.h"
#include "repositories/sip_stack.h"
#include "support/kamailio_agent.h"
#include "support/test_services.h"

#include <QTemporaryDir>

namespace merrow::test {

inline QString passwordOf(const QString &user)
{
    for (const auto &u : KamailioHarness::defaultUsers())
        if (u.name == user)
            return u.password;
    return {};
}

// One signed-in program's telephony, wired as the main route wires it: its own store, repositories
// and call controller, registered on the test Kamailio as `user`.
struct VoipAgent {
    QString user;
    TestAppConfig config;
    TestServices system{config};
    QTemporaryDir dir;
    PreferencesLocalStorage store{dir.filePath(QStringLiteral("store.json")), *TimeSource::system().timers};
    AppServices services;
    BlocHandle<VoIPBloc> bloc;

    // Its telephony runs on `time` (the store writes on the system clock).
    VoipAgent(QString name, const KamailioHarness &kamailio, TimeSource time = TimeSource::system())
        : user(std::move(name)), config(QStringLiteral("https://127.0.0.1:1"), time)
    {
        StageValues stage = config.urls.stage().values();
        stage.sipPort = kamailio.port();
        config.urls.ensureInitialized(std::make_shared<ProdStage>(stage));
        store.init();
        system.provideTo(services, store);
        Settings settings = Settings::defaultState();
        settings.voIPSettings.declineInbound = false;
        services.get<SettingsDataProvider>().setSettings(settings);
        setStatus(AppStatus::online);
    }
    ~VoipAgent()
    {
        bloc.reset();
        waitUntil([] { return false; }, std::chrono::milliseconds(0));
    }
    void setStatus(AppStatus status)
    {
        Account account;
        account.id = 101;
        account.registrationServer = QStringLiteral("127.0.0.1");
        services.get<UserDataProvider>().setUser(
            User::fromAccount(account, {.appStatus = status, .qelPassword = passwordOf(user), .qelSip = user}));
    }
    void start() { bloc = buildVoIPBloc(services); }

    const VoIPState &state() const { return bloc->state(); }
    // The first call in the state with that status.
    const ExtendedCall *callWith(ExtendedCallStatuses status) const
    {
        for (const auto &call : state().calls())
            if (call->extendedStatus == status)
                return call.get();
        return nullptr;
    }
    bool waitForCall(ExtendedCallStatuses status) const
    {
        return waitUntil([&] { return callWith(status) != nullptr; }, kNetworkWait);
    }
    bool waitForNoCalls() const
    {
        return waitUntil([&] { return state().calls().isEmpty(); }, kNetworkWait);
    }
    bool waitForStackState(const QString &id, sip::SipCallStateKind kind) const
    {
        return waitUntil(
            [&] {
                const ExtendedCall *call = state().calls().find(id);
                return call && call->call->lastState().state == kind;
            },
            kNetworkWait);
    }
    // The active call is answered: the stack reported it confirmed, and the controller (which takes
    // the stack's reports as queued events) has taken it into conversation.
    bool waitForActiveConfirmed() const
    {
        return waitUntil(
            [&] {
                const auto &active = state().activeCall;
                return active && active->call->lastState().state == sip::SipCallStateKind::confirmed
                    && active->extendedStatus == ExtendedCallStatuses::progress;
            },
            kNetworkWait);
    }
    QString sounding() const { return bloc->player().sounding(); }
};

} // namespace merrow::test
