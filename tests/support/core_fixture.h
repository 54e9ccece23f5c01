#pragma once

#include "app/app_services.h"
#include "bloc/core/core_bloc.h"
#include "bloc/voip/voip_bloc.h"
#include "data_providers/store_data_providers/app_info_data_provider.h"
#include "data_providers/store_data_providers/local_storages/preferences_local_storage.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "data_providers/wss_data_providers/messenger_chat_wss_data_provider.h"
#include "data_providers/wss_data_providers/notification_wss_data_provider.h"
#include "platform/connectivity_monitor.h"
#include "platform/system_power_events.h"
#include "platform/window_control.h"
#include "repositories/audio_device_repository.h"
#include "repositories/authentication_repository.h"
#include "repositories/call_history_repository.h"
#include "repositories/call_statistic_repository.h"
#include "repositories/clients_on_site_repository.h"
#include "repositories/connectivity_repository.h"
#include "repositories/contact_book_repository.h"
#include "repositories/general_player.h"
#include "repositories/messenger_api_repository.h"
#include "repositories/messenger_chat_wss_repository.h"
#include "repositories/notification_repository.h"
#include "repositories/notification_taskbar_repository.h"
#include "repositories/notification_wss_repository.h"
#include "repositories/power_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/sipua_repository.h"
#include "repositories/telephony_data_store_repository.h"
#include "repositories/user_repository.h"
#include "repositories/version_repository.h"
#include "repositories/window_repository.h"
#include "support/fake_demo_service.h"
#include "support/fake_sip_stack.h"
#include "support/log_capture.h"
#include "support/recording_reporter.h"
#include "support/test_services.h"
#include "support/test_tls.h"
#include "support/virtual_time.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace merrow::test {

// Where the fakes below write what happens to them, in order, next to the controller's log lines.
using Record = std::function<void(const QString &)>;

// The main window: remembers its size and close interception and counts its listeners.
class FakeWindowControl final : public WindowControl {
    Q_OBJECT
public:
    void ensureInitialized() override {}
    void setResizable(bool) override {}
    void waitUntilReadyToShow() override {}
    bool isFullScreen() const override { return false; }
    void setFullScreen(bool) override {}
    bool isMaximized() const override { return false; }
    bool isMinimized() const override { return false; }
    void restore() override {}
    void setSize(QSize size) override { m_size = size; }
    QSize size() const override { return m_size; }
    void setMinimumSize(QSize) override {}
    void setMaximumSize(QSize) override {}
    void setAlwaysOnTop(bool) override {}
    void setTitle(const QString &) override {}
    void show() override {}
    void focus() override {}
    void close() override {}
    void setPreventClose(bool prevent) override
    {
        m_preventClose = prevent;
        if (record)
            record(QStringLiteral("window:setPreventClose ") + (prevent ? "true" : "false"));
    }
    bool isPreventClose() const override { return m_preventClose; }

    // The manager drags the window to `size`.
    void resizeTo(QSize size)
    {
        m_size = size;
        Q_EMIT resized(size);
    }
    void pressClose() { Q_EMIT closeRequested(); }
    int listeners() const { return receivers(SIGNAL(closeRequested())) + receivers(SIGNAL(resized(QSize))); }

    Record record;

protected:
    void connectNotify(const QMetaMethod &signal) override
    {
        if (record)
            record(QStringLiteral("window:listen ") + QString::fromLatin1(signal.name()));
    }
    void disconnectNotify(const QMetaMethod &signal) override
    {
        if (record && signal.isValid())
            record(QStringLiteral("window:unlisten ") + QString::fromLatin1(signal.name()));
    }

private:
    QSize m_size{400, 710};
    bool m_preventClose = false;
};

// The navigation history: the test says which route is now on top.
class FakeNavigation final : public QObject {
    Q_OBJECT
public:
    TopRouteWatch watch()
    {
        return [this](std::function<void(const QString &)> onTopRoute) {
            if (record)
                record(QStringLiteral("navigation:listen"));
            return Subscription::ofConnection(
                connect(this, &FakeNavigation::topRouteChanged, this, std::move(onTopRoute)));
        };
    }
    void show(const QString &name) { Q_EMIT topRouteChanged(name); }
    int listeners() const { return receivers(SIGNAL(topRouteChanged(QString))); }

    Record record;

Q_SIGNALS:
    void topRouteChanged(const QString &name);

protected:
    void disconnectNotify(const QMetaMethod &signal) override
    {
        if (record && signal.isValid())
            record(QStringLiteral("navigation:unlisten"));
    }
};

// The machine's audio devices as the test sets them.
class FakeAudioDevices final : public AudioDeviceRepository {
public:
    static AudioDevice input(const QString &id)
    {
        return AudioDevice{id, id + QStringLiteral(" label"), AudioDeviceType::input};
    }
    static AudioDevice output(const QString &id)
    {
        return AudioDevice{id, id + QStringLiteral(" label"), AudioDeviceType::output};
    }

    QList<AudioDevice> inputs{input(QStringLiteral("mic-1")), input(QStringLiteral("mic-2"))};
    QList<AudioDevice> outputs{output(QStringLiteral("speaker-1"))};
    std::optional<AudioDevice> defaultInput = input(QStringLiteral("mic-1"));
    std::optional<AudioDevice> defaultOutput = output(QStringLiteral("speaker-1"));
    bool available = true;    // what the capture probe finds
    bool failListing = false; // listing the inputs throws
    bool failSelecting = false;
    QStringList selected; // "input <id>" / "output <id>", in order
    Record record;

    // No device of either kind, as on a machine without a sound server.
    void removeAll()
    {
        inputs.clear();
        outputs.clear();
        defaultInput.reset();
        defaultOutput.reset();
        available = false;
    }
    // The devices changed: every listener hears it.
    void change()
    {
        m_listeners.forEach([](const std::function<void()> &onChange) { onChange(); });
    }
    int listenerCount() const { return static_cast<int>(m_listeners.size()); }

    Subscription addListener(std::function<void()> onChange) override
    {
        if (record)
            record(QStringLiteral("audio:addListener"));
        return m_listeners.add(std::move(onChange), [this] {
            if (record)
                record(QStringLiteral("audio:removeListener"));
        });
    }
    // QCoro 0.8 moves from an lvalue of another type than the result's: hand it copies.
    QCoro::Task<std::optional<QList<AudioDevice>>> getInputDevices() override
    {
        if (failListing)
            throw std::runtime_error("the device monitor did not start");
        co_return std::optional<QList<AudioDevice>>(inputs);
    }
    QCoro::Task<std::optional<QList<AudioDevice>>> getOutputDevices() override
    {
        co_return std::optional<QList<AudioDevice>>(outputs);
    }
    QCoro::Task<std::optional<AudioDevice>> getDefaultInputDevice() override
    {
        co_return std::optional<AudioDevice>(defaultInput);
    }
    QCoro::Task<std::optional<AudioDevice>> getDefaultOutputDevice() override
    {
        co_return std::optional<AudioDevice>(defaultOutput);
    }
    QCoro::Task<> setInputDevice(AudioDevice device) override
    {
        if (failSelecting)
            throw std::runtime_error("No such audio device: " + device.id.toStdString());
        selected << QStringLiteral("input ") + device.id;
        co_return;
    }
    QCoro::Task<> setOutputDevice(AudioDevice device) override
    {
        if (failSelecting)
            throw std::runtime_error("No such audio device: " + device.id.toStdString());
        selected << QStringLiteral("output ") + device.id;
        co_return;
    }
    QCoro::Task<bool> checkAudioDevicesAreAvailable() override { co_return available; }

private:
    ListenerList<std::function<void()>> m_listeners;
};

// Records the timers the controller arms and cancels, by what they were armed for.
class RecordingTimers final : public Timers {
public:
    RecordingTimers(Timers &inner, Record record) : m_inner(inner), m_record(std::move(record)) {}
    std::uint64_t schedule(Millis delay, bool repeat, QObject *context, std::function<void()> callback) override
    {
        const QString what = (repeat ? QStringLiteral("every ") : QStringLiteral("after "))
            + QString::number(static_cast<double>(delay.count()) / 1000.0) + QStringLiteral(" s");
        m_record(QStringLiteral("timer ") + what);
        const std::uint64_t id = m_inner.schedule(delay, repeat, context, std::move(callback));
        m_armed[id] = what;
        return id;
    }
    void cancel(std::uint64_t id) override
    {
        if (m_inner.isActive(id))
            m_record(QStringLiteral("cancel ") + m_armed[id]);
        m_inner.cancel(id);
    }
    bool isActive(std::uint64_t id) const override { return m_inner.isActive(id); }

private:
    Timers &m_inner;
    Record m_record;
    std::map<std::uint64_t, QString> m_armed;
};

// An error reporter that also writes who it was told about into the record.
struct SequenceReporter : RecordingReporter {
    Record record;
    void setUser(std::optional<ErrorReportUser> u) override
    {
        if (record)
            record(u ? QStringLiteral("reporter:user ") + u->id : QStringLiteral("reporter:no user"));
        RecordingReporter::setUser(std::move(u));
    }
};

// The main controller over real repositories talking to the demo service (API and both channels) on
// 127.0.0.1, with fakes of the desktop (window, navigation, audio devices, power, connectivity,
// notifications, badge); its timers run on virtual time. The session's call controller runs over a
// fake SIP stack.
class CoreFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { trustTestCa(); }

    // The repositories wait on real timers (their requests to the demo service take real time and must
    // not time out while a test moves virtual time on); the controllers on virtual ones.
    CoreFixture() : config(demo.api().baseUrl(), TimeSource{&clock, TimeSource::system().timers})
    {
        logs.onLine = [this](const QString &line) { sequence << messageOf(line); };
        config.urls.ensureInitialized(std::make_shared<ProdStage>(channelsOnDemo(config.urls.stage().values())));
        store.init();
        system.provideTo(services, store);
        log().setErrorReporter(&reporter);
        const Record record = [this](const QString &what) { sequence << what; };
        window.record = record;
        navigation.record = record;
        audio.record = record;
        reporter.record = record;

        users().setUser(signedInUser());
        Settings settings = Settings::defaultState();
        for (const auto &json : demo.manager().accountsJson())
            settings.accountsSettings.accounts.push_back(Account::fromJson(json));
        services.get<SettingsDataProvider>().setSettings(settings);
        AppInfoDataProvider(store).setAppInfo(config.version.info());

        SIPUARepository::Config sipConfig;
        sipConfig.makeStack = sipStacks.factory();
        sip = std::make_unique<SIPUARepository>(services.get<SettingsDataProvider>(), services.get<UserDataProvider>(),
                                                std::move(sipConfig));
    }
    ~CoreFixture() override
    {
        endSession();
        log().setErrorReporter(nullptr);
        logs.onLine = nullptr;
    }

    // The call controller, then the main controller, as the main route makes them.
    void startSession()
    {
        VoIPBloc::Dependencies voipDependencies{
            *sip,
            services.get<UserRepository>(),
            services.get<NotificationRepository>(),
            services.get<SettingsRepository>(),
            services.get<AuthenticationRepository>(),
            services.get<TelephonyDataStoreRepository>(),
            nullptr,
            std::make_unique<GeneralPlayer>(),
            QStringLiteral("quendrova.com"),
            {},
        };
        voip.reset(new VoIPBloc(std::move(voipDependencies), timers.source()));
        core.reset(new CoreBloc(dependencies(*voip), TimeSource{&clock, &recordingTimers}));
    }
    // Starts a session and lets its start-up work end: the reports, the version check (after its
    // 1 s wait), the first badge count and the audio devices.
    bool startAndSettle()
    {
        startSession();
        advance(CoreBloc::kCheckVersionDelay);
        return idle();
    }
    // Waits until no handler of the main controller runs and nothing is left queued.
    bool idle()
    {
        for (int round = 0; round < 2; ++round) {
            if (!waitUntil([this] { return core->runningHandlers() == 0; }))
                return false;
            settle();
        }
        return core->runningHandlers() == 0;
    }
    // Waits until both channels are open on the demo's WebSocket server.
    bool channelsOpen()
    {
        return waitUntil([this] {
            return demo.channels().openConnections(demo.notificationPath()) == 1
                && demo.channels().openConnections(demo.messengerPath()) == 1;
        });
    }
    // Leaving the main route: the main controller closes first.
    void endSession()
    {
        core.reset();
        voip.reset();
        QCoreApplication::processEvents();
    }

    CoreBloc::Dependencies dependencies(VoIPBloc &call)
    {
        return CoreBloc::Dependencies{
            services.get<UserRepository>(),
            services.get<NotificationRepository>(),
            services.get<NotificationTaskbarRepository>(),
            call,
            notificationChannel(),
            messengerChannel(),
            services.get<MessengerAPIRepository>(),
            services.get<SettingsRepository>(),
            services.get<CallHistoryRepository>(),
            services.get<ContactBookRepository>(),
            services.get<ClientsOnSiteRepository>(),
            audio,
            services.get<VersionRepository>(),
            services.get<CallStatisticRepository>(),
            services.get<ConnectivityRepository>(),
            services.get<PowerRepository>(),
            windowRepository,
            [this](const ApplicationSettings &settings) { windowSetups.push_back(settings); },
            navigation.watch(),
        };
    }

    // Lets queued work run, then moves virtual time on.
    void advance(Millis by)
    {
        QCoreApplication::processEvents();
        timers.advance(by);
        QCoreApplication::processEvents();
    }
    // Runs the events queued so far and what they start, without moving time.
    void settle() { advance(Millis(0)); }

    UserDataProvider &users() { return services.get<UserDataProvider>(); }
    NotificationWSSRepository &notificationChannel() { return services.get<NotificationWSSRepository>(); }
    MessengerChatWSSRepository &messengerChannel() { return services.get<MessengerChatWSSRepository>(); }
    ConnectivityMonitor &connectivity() { return services.get<ConnectivityMonitor>(); }
    SystemPowerEvents &power() { return services.get<SystemPowerEvents>(); }

    // The signed-in demo manager on project 101 (with a messenger id), online.
    User signedInUser(AppStatus status = AppStatus::online, std::optional<QDateTime> dndUntil = std::nullopt) const
    {
        Account account;
        for (const auto &json : demo.manager().accountsJson()) {
            const Account a = Account::fromJson(json);
            if (a.id == 101)
                account = a;
        }
        return User::fromAccount(account,
                                 {.appStatus = status,
                                  .username = demo.manager().email,
                                  .password = demo.manager().password,
                                  .qelPassword = demo.manager().sipPassword,
                                  .qelSip = QStringLiteral("101-201"),
                                  .dndUntil = std::move(dndUntil),
                                  .apiToken = account.apiToken,
                                  .crmIntegrationExists = account.crmIntegrationExists});
    }

    // The recorded lines among `labels`, in order.
    QStringList recorded(const QStringList &labels) const
    {
        QStringList picked;
        for (const QString &line : sequence)
            if (labels.contains(line))
                picked << line;
        return picked;
    }
    // The availability reports sent so far: "jyxOffline" of each.
    std::vector<bool> availabilityReports()
    {
        std::vector<bool> offline;
        for (const FakeRequest &request : demo.api().requestsFor(QStringLiteral("catchJyxSipStatus")))
            offline.push_back(request.params().value("jyxOffline", false));
        return offline;
    }

    LogCapture logs;
    QStringList sequence; // log messages and the fakes' records, in order
    VirtualClock clock;
    VirtualTimers timers{clock};
    RecordingTimers recordingTimers{timers, [this](const QString &what) { sequence << what; }};
    FakeDemoService demo;
    TestAppConfig config;
    TestServices system{config};
    AppServices services;
    QTemporaryDir dir;
    PreferencesLocalStorage store{dir.filePath(QStringLiteral("store.json")), timers};
    SequenceReporter reporter;
    FakeWindowControl window;
    WindowRepository windowRepository{window};
    FakeNavigation navigation;
    FakeAudioDevices audio;
    std::vector<ApplicationSettings> windowSetups;
    FakeSipStacks sipStacks; // the session's SIP user agents
    std::unique_ptr<SIPUARepository> sip;
    BlocHandle<VoIPBloc> voip;
    BlocHandle<CoreBloc> core;

private:
    // The message of a log line, without its level and time.
    static QString messageOf(const QString &line)
    {
        const qsizetype time = line.indexOf(QStringLiteral("TIME: "));
        const qsizetype start = time < 0 ? -1 : line.indexOf(QLatin1Char(' '), time + 6);
        QString message = start < 0 ? line : line.mid(start + 1);
        const qsizetype error = message.indexOf(QStringLiteral("  ERROR: "));
        return error < 0 ? message : message.left(error);
    }
    StageValues channelsOnDemo(StageValues values) const
    {
        const StageValues demoStage = demo.stage();
        values.wssHost = demoStage.wssHost;
        values.wssNotificationPort = demoStage.wssNotificationPort;
        values.wssMessengerPort = demoStage.wssMessengerPort;
        return values;
    }
};

} // namespace merrow::test
