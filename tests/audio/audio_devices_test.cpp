/*
 * Runs the device monitor, its data provider and the repository against a PulseAudio server and
 * checks listing, selection, the microphone probe and change notices. The fixture stacks the
 * repository on a provider that shares the fixture's monitor, so a choice made through the
 * repository can be read back from the monitor. Devices come and go by loading and unloading
 * null-source modules with pactl, and the notices reach listeners through the Qt event loop, so
 * tests wait or pump events before they judge. The last test runs without the fixture and skips
 * itself where audio inputs exist.
 */
#include "data_providers/system_data_providers/audio_devices_data_provider.h"
#include "media/audio_device_monitor.h"
#include "repositories/audio_device_repository.h"
#include "support/log_capture.h"
#include "support/pulse_audio.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

using namespace merrow;
using namespace merrow::media;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

class AudioDevicesPulse : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PULSE_AUDIO();
        // One monitor is shared between the provider and the tests. With a second one,
        // selectedInputId() and selectedOutputId() would not show what the repository had set.
        monitor = std::make_shared<AudioDeviceMonitor>();
        repository = std::make_unique<AudioDeviceRepository>(std::make_unique<AudioDevicesDataProvider>(monitor));
    }

    bool logged(const QString &text) const { return logs.contains(text); }

    std::shared_ptr<AudioDeviceMonitor> monitor;
    std::unique_ptr<AudioDeviceRepository> repository;
    LogCapture logs;
};

TEST_F(AudioDevicesPulse, ListsDevicesWithStableIdsAndTheSystemDefaults)
{
    // The task is started and its result collected on the spot, so each repository call has
    // finished before the next statement looks at its effects.
    const auto inputs = startTask(repository->getInputDevices()).get();
    const auto outputs = startTask(repository->getOutputDevices()).get();
    ASSERT_TRUE(inputs && outputs);
    // Exactly one sink is expected. The assertion also guards the first() calls below, which need
    // a non-empty list.
    ASSERT_EQ(outputs->size(), 1);
    EXPECT_EQ(outputs->first().id, QStringLiteral("ci_sink"));
    EXPECT_EQ(outputs->first().label, QStringLiteral("CI-Sink"));
    EXPECT_EQ(outputs->first().type, AudioDeviceType::output);
    // The null source and the sink's monitor.
    QStringList inputIds;
    for (const auto &device : *inputs) {
        EXPECT_EQ(device.type, AudioDeviceType::input);
        inputIds.append(device.id);
    }
    // Inputs are checked by membership, so their order and further sources do not matter. The
    // joined ids are printed when the expected one is absent.
    EXPECT_TRUE(inputIds.contains(QStringLiteral("ci_source"))) << inputIds.join(',').toStdString();
    EXPECT_TRUE(inputIds.contains(QStringLiteral("ci_sink.monitor")));

    // A second monitor (as after a restart) names the devices the same way.
    AudioDeviceMonitor again;
    // The lists are compared element by element, so both monitors must also agree on the order.
    EXPECT_EQ(again.inputDevices(), monitor->inputDevices());

    const auto defaultInput = startTask(repository->getDefaultInputDevice()).get();
    const auto defaultOutput = startTask(repository->getDefaultOutputDevice()).get();
    ASSERT_TRUE(defaultInput && defaultOutput);
    EXPECT_EQ(defaultInput->id, QStringLiteral("ci_source"));
    EXPECT_EQ(defaultOutput->id, QStringLiteral("ci_sink"));
}

TEST_F(AudioDevicesPulse, SelectsByIdAndRefusesTheWrongType)
{
    const auto outputs = startTask(repository->getOutputDevices()).get();
    const auto inputs = startTask(repository->getInputDevices()).get();
    // Both lists must hold a value and at least one device, because first() is called on each of
    // them below.
    ASSERT_TRUE(outputs && !outputs->isEmpty() && inputs && !inputs->isEmpty());

    // An output is offered as the input. get() returns normally: the refusal shows only as a log
    // line and a selection that stays empty.
    startTask(repository->setInputDevice(outputs->first())).get();
    EXPECT_TRUE(monitor->selectedInputId().isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("Wrong device type: AudioDeviceType.output")));

    startTask(repository->setInputDevice(inputs->first())).get();
    startTask(repository->setOutputDevice(outputs->first())).get();
    // The two choices are kept apart: setting the output afterwards leaves the input id in place.
    EXPECT_EQ(monitor->selectedInputId(), inputs->first().id);
    EXPECT_EQ(monitor->selectedOutputId(), outputs->first().id);

    // A device that vanished is not selected; the earlier choice stays.
    startTask(repository->setOutputDevice(
                  AudioDevice{QStringLiteral("gone"), QStringLiteral("Gone"), AudioDeviceType::output}))
        .get();
    EXPECT_EQ(monitor->selectedOutputId(), outputs->first().id);
    EXPECT_TRUE(logged(QStringLiteral("No such audio device: gone")));
}

TEST_F(AudioDevicesPulse, ProbeOpensTheMicrophoneAndReleasesIt)
{
    EXPECT_TRUE(startTask(repository->checkAudioDevicesAreAvailable()).get());
    // Nothing keeps recording afterwards.
    EXPECT_TRUE(waitUntil(
        [] {
            // Source outputs are PulseAudio's recording streams, so an empty list means nobody
            // reads from a source. It is polled because the server may drop the stream a little
            // after the probe returns.
            const auto outputs = PulseAudioServer::instance().pactl(
                {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")});
            // A pactl call that gives no value counts as not yet idle, so the wait goes on.
            return outputs && outputs->isEmpty();
        },
        3000ms));
}

TEST_F(AudioDevicesPulse, AddedAndRemovedDevicesReachEveryListenerInOrder)
{
    QStringList calls;
    // This listener records its call and then throws. The second one must still be called, so an
    // exception may not cut the round of listeners short.
    Subscription failing = repository->addListener([&] {
        calls.append(QStringLiteral("first"));
        throw std::runtime_error("listener broke");
    });
    Subscription second = repository->addListener([&] { calls.append(QStringLiteral("second")); });
    // Another monitor in the same program (GStreamer shares its device providers) hears of changes too.
    AudioDeviceMonitor other;
    int otherChanges = 0;
    QObject::connect(&other, &AudioDeviceMonitor::devicesChanged, [&] { ++otherChanges; });
    // The monitor announced the devices it already had as it started (they wait in the event queue):
    // those announcements are not changes.
    QCoreApplication::processEvents();
    EXPECT_TRUE(calls.isEmpty());

    // load-module prints the index of the new module, which is kept because unload-module needs it
    // further down.
    const auto module =
        PulseAudioServer::instance().pactl({QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                                            QStringLiteral("source_name=extra_source")});
    ASSERT_TRUE(module);
    EXPECT_TRUE(waitUntil([&] { return calls.size() >= 2 && otherChanges > 0; }, 3000ms)) << otherChanges;
    // Only the first two entries are compared, so further announcements that append more calls do
    // not fail the test.
    EXPECT_EQ(calls.mid(0, 2), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_TRUE(logged(QStringLiteral("AudioDevicesDataProvider:AudioDevicesChangeListener")));
    const auto inputs = startTask(repository->getInputDevices()).get();
    ASSERT_TRUE(inputs);
    EXPECT_TRUE(std::any_of(inputs->begin(), inputs->end(),
                            [](const AudioDevice &d) { return d.id == QLatin1String("extra_source"); }));

    // Dropping the subscription removes the throwing listener. The list is cleared as well, so a
    // "first" found later could only come from the removal below.
    failing.reset();
    calls.clear();
    PulseAudioServer::instance().pactl({QStringLiteral("unload-module"), *module});
    EXPECT_TRUE(waitUntil([&] { return !calls.isEmpty(); }, 3000ms));
    EXPECT_FALSE(calls.contains(QStringLiteral("first")));
    const auto after = startTask(repository->getInputDevices()).get();
    ASSERT_TRUE(after);
    EXPECT_FALSE(std::any_of(after->begin(), after->end(),
                             [](const AudioDevice &d) { return d.id == QLatin1String("extra_source"); }));
}

// A device that comes and goes before the event loop hears of either still counts as a change:
// someone may have chosen it while it was listed.
TEST_F(AudioDevicesPulse, ADeviceThatCameAndWentUnseenIsReported)
{
    int changes = 0;
    QObject::connect(monitor.get(), &AudioDeviceMonitor::devicesChanged, [&] { ++changes; });
    QCoreApplication::processEvents();
    // The start-up announcements have just been delivered and are dropped here, so only changes
    // from this point on count.
    changes = 0;
    auto listed = [&] {
        const auto inputs = monitor->inputDevices();
        return std::any_of(inputs.begin(), inputs.end(),
                           [](const AudioDeviceInfo &d) { return d.id == QLatin1String("blink_source"); });
    };
    // Waits on the device list alone: the monitor's messages stay queued for the event loop.
    auto untilListed = [&](bool wanted) {
        QElapsedTimer elapsed;
        elapsed.start();
        // Looks every 5 ms for at most 3000 ms. Sleeping does not deliver Qt events, which a wait
        // that pumps the event loop would do.
        while (listed() != wanted && elapsed.elapsed() < 3000)
            QThread::msleep(5);
        // Asks once more after the loop, so a change that arrived during the last sleep still
        // counts.
        return listed() == wanted;
    };
    const auto module =
        PulseAudioServer::instance().pactl({QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                                            QStringLiteral("source_name=blink_source")});
    ASSERT_TRUE(module);
    ASSERT_TRUE(untilListed(true));
    monitor->selectInput(QStringLiteral("blink_source"));
    ASSERT_TRUE(PulseAudioServer::instance().pactl({QStringLiteral("unload-module"), *module}));
    ASSERT_TRUE(untilListed(false));
    // Events are handled only from here on. The device is already gone, so comparing the lists
    // before and after would show no difference, yet a change must be announced.
    EXPECT_TRUE(waitUntil([&] { return changes > 0; }, 3000ms));
}

// With no sound server there are no devices: defaults are none and the probe reports false.
TEST(AudioDevicesWithoutServer, NoDevicesGiveNoDefaultsAndAFailedProbe)
{
    AudioDeviceMonitor monitor;
    const auto hasInputs = !monitor.inputDevices().isEmpty();
    // The test is about an empty device list, so it cannot run on a machine whose own sound server
    // offers inputs.
    if (hasInputs)
        GTEST_SKIP() << "this machine has audio inputs without the test server";
    // The monitor lives on the stack, so the shared pointer gets a deleter that does nothing; the
    // default one would delete a stack object. The monitor is declared before the provider and
    // therefore outlives it.
    AudioDevicesDataProvider provider(std::shared_ptr<AudioDeviceMonitor>(&monitor, [](AudioDeviceMonitor *) {}));
    EXPECT_FALSE(startTask(provider.getDefaultInputDevice()).get().has_value());
    EXPECT_FALSE(startTask(provider.checkAudioDevicesAreAvailable()).get());
}

} // namespace
