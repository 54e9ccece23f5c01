#pragma once

// The directory's controllers over the real repositories: the contact book, the call history and
// the site visitors of the fake service's project 101, a connectivity monitor whose checks the test
// answers, the log, and a window with a snack-bar host for the pages. The pages' call controller
// runs over a fake SIP stack (makeVoip()).
#include "support/directory_fixture.h"

#include "data_providers/api_data_providers/call_history_data_provider.h"
#include "data_providers/api_data_providers/clients_on_site_data_provider.h"
#include "data_providers/api_data_providers/departments_data_provider.h"
#include "data_providers/api_data_providers/employees_api_data_provider.h"
#include "data_providers/api_data_providers/mini_crm_api_data_provider.h"
#include "platform/connectivity_monitor.h"
#include "repositories/call_history_repository.h"
#include "repositories/clients_on_site_repository.h"
#include "repositories/connectivity_repository.h"
#include "repositories/contact_book_repository.h"
#include "repositories/user_repository.h"
#include "support/fake_call_history.h"
#include "support/fake_contact_book.h"
#include "support/fake_site_visitors.h"
#include "support/fake_system.h"
#include "support/log_capture.h"
#include "support/test_app_config.h"
#include "support/test_services.h"
#include "support/voip_fixture.h"
#include "ui/notifications/snack_bar.h"

#include <QCoreApplication>
#include <QVBoxLayout>
#include <QWidget>

namespace merrow::test {

class DirectoryBlocFixture : public DirectoryFixture {
protected:
    DirectoryBlocFixture()
    {
        scriptContactBook(fake);
        history.now = clock.now();
        scriptCallHistory(fake, history);
        scriptSiteVisitors(fake);
        window.resize(400, 710);
        new QVBoxLayout(&window);
        SnackBarHost::install(&window, timers);
    }
    ~DirectoryBlocFixture() override
    {
        // The pages close their controllers while the repositories they use still exist.
        qDeleteAll(window.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
        QCoreApplication::processEvents();
        voip.reset();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<ConnectivityMonitor> newMonitor()
    {
        auto fakeProbe = std::make_unique<FakeProbe>();
        probe = fakeProbe.get();
        return std::make_unique<ConnectivityMonitor>(std::move(fakeProbe), timers.source(), Millis(10'000), false);
    }
    // The call controller, as the main route builds it, over the same store.
    void makeVoip()
    {
        Settings stored = *settings.getSettings();
        stored.voIPSettings.declineInbound = false; // a second call rings instead of being declined
        settings.setSettings(stored);
        system.provideTo(services, store);
        services.provide<SIPUARepository>([this](AppServices &s) {
            SIPUARepository::Config sip;
            sip.makeStack = stacks.factory();
            return std::make_unique<SIPUARepository>(s.get<SettingsDataProvider>(), s.get<UserDataProvider>(),
                                                     std::move(sip));
        });
        VoIPBloc::Dependencies deps{services.get<SIPUARepository>(),
                                    services.get<UserRepository>(),
                                    services.get<NotificationRepository>(),
                                    services.get<SettingsRepository>(),
                                    services.get<AuthenticationRepository>(),
                                    services.get<TelephonyDataStoreRepository>(),
                                    nullptr,
                                    std::make_unique<GeneralPlayer>(),
                                    QStringLiteral("pbx.example.test"),
                                    {}};
        voip.reset(new VoIPBloc(std::move(deps), timers.source()));
        drain();
    }
    FakeSipStack &stack() { return stacks.last(); }
    // The text of the snack bar shown in the window, or empty.
    QString snackText()
    {
        SnackBarHost *host = SnackBarHost::of(&window);
        return host && host->current() ? host->current()->text() : QString();
    }
    // A call refused because the SIP server is out of reach: the dialer's alert, nothing sent.
    void expectRefusedWithoutConnection()
    {
        EXPECT_EQ(snackText(), "No connection with PBX servers. The call was not placed.");
        EXPECT_TRUE(stack().placed.isEmpty());
    }
    // The SIP server goes out of reach: calls placed now are refused.
    void dropSipTransport()
    {
        stack().connected = false;
        stack().reportTransport(sip::SipTransportStateKind::disconnected, QStringLiteral("lost"));
        settleVoip();
    }
    void settleVoip()
    {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            timers.runDue();
        }
    }
    std::shared_ptr<FakeSipCall> newCall(const QString &id, bool incoming)
    {
        return reportNewCall(stack(), id, incoming, {}, [this] { settleVoip(); });
    }
    std::shared_ptr<FakeSipCall> talkingCall(const QString &id, bool incoming)
    {
        return reportTalkingCall(*voip, stack(), id, incoming, [this] { settleVoip(); });
    }
    // Lets the controllers' loads end: until `done` holds (bounded).
    bool settle(const std::function<bool()> &done) { return settleUntil(done, 10); }
    // Runs what is queued without moving time.
    void drain()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // Shows `page` in the window.
    template <class Page>
    Page *show(Page *page)
    {
        window.layout()->addWidget(page);
        window.show();
        return page;
    }

    LogCapture logs;
    FakeCallHistory history;
    UserRepository userRepository{users};
    ContactBookRepository contactBook{users,
                                      newProvider<EmployeesAPIDataProvider>(),
                                      newProvider<DepartmentsDataProvider>(),
                                      newProvider<MiniCrmAPIDataProvider>(DateEnv{&clock, QTimeZone::systemTimeZone()}),
                                      settings,
                                      timers.source()};
    DateEnv dateEnv{&clock, QTimeZone::systemTimeZone()};
    CallHistoryRepository callHistory{users, settings, newProvider<CallHistoryDataProvider>(dateEnv), timers.source()};
    ClientsOnSiteRepository visitors{users, newProvider<ClientsOnSiteDataProvider>(), timers.source()};
    FakeProbe *probe = nullptr;
    std::unique_ptr<ConnectivityMonitor> monitor = newMonitor();
    ConnectivityRepository connectivity{*monitor};
    QWidget window;
    TestAppConfig config{fake.baseUrl(), timers.source()};
    TestServices system{config};
    AppServices services;
    FakeSipStacks stacks;
    BlocHandle<VoIPBloc> voip;
};

} // namespace merrow::test
