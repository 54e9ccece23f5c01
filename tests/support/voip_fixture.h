/*
 * Lets a test play both the far end of a call and the clock. The constructor fills the registry
 * and signs a user in; the test then calls makeBloc, after which newCall and talkingCall report
 * stack states to the controller. Those reports arrive as queued events, so these helpers settle
 * before returning, and a test that reports a state itself must settle before it reads the result.
 */
#pragma once

#include "app/app_services.h"
#include "bloc/voip/voip_bloc.h"
#include "data_providers/store_data_providers/local_storages/preferences_local_storage.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "models/settings/settings.h"
#include "models/user.h"
#include "repositories/authentication_repository.h"
#include "repositories/general_player.h"
#include "repositories/notification_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/sipua_repository.h"
#include "repositories/telephony_data_store_repository.h"
#include "repositories/user_repository.h"
#include "support/fake_sip_stack.h"
#include "support/test_services.h"
#include "support/virtual_time.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace merrow::test {

// The real repositories over a fresh store with a signed-in manager, a fake SIP stack, virtual
// time, and the call controller built the way the main route builds it.
class VoipFixture : public ::testing::Test {
protected:
    VoipFixture() : config(QStringLiteral("https://127.0.0.1:1"), timers.source())
    {
        store.init();
        system.provideTo(services, store);
        services.provide<SIPUARepository>([this](AppServices &s) {
            SIPUARepository::Config sip;
            // This puts the fake in place: the repository gets its stacks from `stacks`, where
            // stack() looks up the last one.
            sip.makeStack = stacks.factory();
            sip.userAgent = QStringLiteral("Merrow test");
            return std::make_unique<SIPUARepository>(s.get<SettingsDataProvider>(), s.get<UserDataProvider>(),
                                                     std::move(sip));
        });
        Settings settings = Settings::defaultState();
        settings.voIPSettings.declineInbound = false;
        services.get<SettingsDataProvider>().setSettings(settings);
        signIn(AppStatus::online);
    }
    ~VoipFixture() override
    {
        // The controller goes first, while the services, stacks and timers it works with still
        // exist. Settling then runs what its end left in the queue, before the members are
        // destroyed.
        bloc.reset();
        settle();
    }

    // Writes the same account and SIP credentials each time, so a second call changes only the app
    // status.
    void signIn(AppStatus status)
    {
        Account account;
        account.id = 101;
        account.registrationServer = QStringLiteral("sip.example.test");
        services.get<UserDataProvider>().setUser(User::fromAccount(
            account,
            {.appStatus = status, .qelPassword = QStringLiteral("sip-secret"), .qelSip = QStringLiteral("101-201")}));
    }
    void setDeclineInbound(bool on)
    {
        // Starts from the current settings so that the other values are kept.
        Settings settings = services.get<SettingsRepository>().getSettings();
        settings.voIPSettings.declineInbound = on;
        services.get<SettingsRepository>().setSettings(settings);
    }

    // Must run before state(), activeId() or an incoming talkingCall, which all use `bloc`.
    // Signing in and changing settings beforehand lets the controller start with those values.
    void makeBloc(std::function<std::optional<QString>()> initialNumber = {})
    {
        VoIPBloc::Dependencies deps{
            services.get<SIPUARepository>(),
            services.get<UserRepository>(),
            services.get<NotificationRepository>(),
            services.get<SettingsRepository>(),
            services.get<AuthenticationRepository>(),
            services.get<TelephonyDataStoreRepository>(),
            nullptr,
            std::make_unique<GeneralPlayer>(
                100.0, GeneralPlayer::Folders{QString{}, QStringLiteral(MERROW_SOURCE_DIR "/assets/audio")}),
            QStringLiteral("pbx.example.test"),
            std::move(initialNumber)};
        bloc.reset(new VoIPBloc(std::move(deps), timers.source()));
    }

    // Runs every queued event and every timer due now.
    void settle()
    {
        // Events can start timers that are due now, and timers can queue events, so several rounds
        // follow such chains. Time does not move, and timers set for later stay pending.
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            timers.runDue();
        }
    }
    void advance(Millis by)
    {
        // Settling first starts pending timers from the present moment, so their delays count from
        // before the move. Settling afterwards delivers what the last timers queued.
        settle();
        timers.advance(by);
        settle();
    }

    // A new call of the far end, reported with the state initiation.
    std::shared_ptr<FakeSipCall> newCall(const QString &id, bool incoming, const QString &user = {})
    {
        // With id "7" and no `user`, the far end is "486007" and the SIP call id "cid-7", so calls
        // with different ids stay distinguishable.
        auto call = std::make_shared<FakeSipCall>(
            id, incoming ? sip::SipCallDirection::incoming : sip::SipCallDirection::outgoing,
            user.isEmpty() ? QStringLiteral("48600") + id : user);
        call->sipCallId = QStringLiteral("cid-") + id;
        call->from = QStringLiteral("from-") + id;
        call->to = QStringLiteral("to-") + id;
        // The originator follows the direction: the far end starts an incoming call, this side an
        // outgoing one.
        stack().report(call, sip::SipCallStateKind::initiation, 0,
                       incoming ? sip::SipOriginator::remote : sip::SipOriginator::local);
        settle();
        return call;
    }
    // An answered call (incoming answered by us, or outgoing answered by the far end).
    std::shared_ptr<FakeSipCall> talkingCall(const QString &id, bool incoming)
    {
        auto call = newCall(id, incoming);
        if (incoming) {
            // Our acceptance has to be handled before the stack confirms the call, hence the
            // settle between the two. An outgoing call needs no such step, as the far end answers
            // it.
            bloc->add(AcceptCallControlVoIPEvent(id));
            settle();
        }
        stack().report(call, sip::SipCallStateKind::confirmed);
        settle();
        return call;
    }

    FakeSipStack &stack() { return stacks.last(); }
    const VoIPState &state() const { return bloc->state(); }
    ExtendedCallStatuses statusOf(const QString &id) const
    {
        const ExtendedCall *call = bloc->state().calls().find(id);
        // An id without a call also gives `init`, so that value does not prove that the call
        // exists.
        return call ? call->extendedStatus : ExtendedCallStatuses::init;
    }
    QString activeId() const { return state().activeCall ? state().activeCall->id : QString{}; }

    // The order matters. The timers refer to the clock, and the configuration and store take the
    // timers when built. As members are destroyed in reverse, the registry goes before the store
    // and the test services its factories refer to.
    VirtualClock clock;
    VirtualTimers timers{clock};
    TestAppConfig config;
    TestServices system{config};
    QTemporaryDir dir;
    PreferencesLocalStorage store{dir.filePath(QStringLiteral("store.json")), timers};
    AppServices services;
    FakeSipStacks stacks;
    BlocHandle<VoIPBloc> bloc;
};

} // namespace merrow::test
