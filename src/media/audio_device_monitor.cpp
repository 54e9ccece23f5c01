/*
 * Lists the machine's audio inputs and outputs through GStreamer, keeps the chosen device of each
 * kind, and reports changes. One reference-counted SharedDeviceMonitor serves every
 * AudioDeviceMonitor: it receives bus messages on GStreamer's threads and posts them through each
 * listener's ThreadBridge to the Qt thread, where onBusMessage compares the fresh list with the
 * last one. Listings are read anew from the providers on each call, which also retries whatever
 * had not started. The capture probe builds a small pipeline and waits on a Deferred that a
 * buffer, an error, a timeout or the destructor can settle.
 */
#include "media/audio_device_monitor.h"

#include "core/clock.h"
#include "media/audio_device_elements.h"
#include "media/gst_support.h"

#include <QCoreApplication>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace merrow::media {

namespace {

using Kind = AudioDeviceInfo::Kind;

// The monitor lists only audio sources and sinks.
Kind kindOf(GstDevice *device)
{
    // The two-way choice relies on SharedDeviceMonitor::devices() and the monitor's filters
    // admitting only these two classes: anything that is not a source is taken for a sink. A
    // device carrying both classes counts as an input.
    return gst_device_has_classes(device, "Audio/Source") ? Kind::input : Kind::output;
}

// An id that names the same device after a restart: the sound server's own name where the
// provider has one, else a stable property, else the label.
QString idOf(GstDevice *device)
{
    // The property exists only on some providers' device classes, and g_object_get warns about an
    // unknown one, so the class is asked first. A null name becomes an empty QString and falls
    // through to the next source of an id.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(device), "internal-name")) {
        gchar *name = nullptr;
        g_object_get(device, "internal-name", &name, nullptr);
        QString id = QString::fromUtf8(name);
        g_free(name);
        if (!id.isEmpty())
            return id;
    }
    QString id;
    if (GstStructure *properties = gst_device_get_properties(device)) {
        // The first key present as a string wins: a device with both "device.id" and "device.path"
        // is named by "device.id". Changing this order changes the ids of existing devices, so ids
        // kept from earlier would no longer match.
        for (const char *key : {"device.strid", "device.id", "api.alsa.path", "device.path"}) {
            if (const gchar *value = gst_structure_get_string(properties, key)) {
                // The string belongs to the structure, so it is copied before the structure is
                // freed below.
                id = QString::fromUtf8(value);
                break;
            }
        }
        gst_structure_free(properties);
    }
    if (id.isEmpty()) {
        gchar *name = gst_device_get_display_name(device);
        id = QString::fromUtf8(name);
        g_free(name);
    }
    return id;
}

// Takes a snapshot that holds no reference to the device, so it stays valid after the device is
// gone. A provider that does not publish "is-default" leaves isDefault false, which
// defaultDevice() allows for.
AudioDeviceInfo infoOf(GstDevice *device)
{
    AudioDeviceInfo info;
    info.id = idOf(device);
    gchar *name = gst_device_get_display_name(device);
    info.label = QString::fromUtf8(name);
    g_free(name);
    info.kind = kindOf(device);
    if (GstStructure *properties = gst_device_get_properties(device)) {
        gboolean isDefault = FALSE;
        if (gst_structure_get_boolean(properties, "is-default", &isDefault))
            info.isDefault = isDefault;
        gst_structure_free(properties);
    }
    return info;
}

// GStreamer shares device providers across a process and each GstDeviceMonitor takes their bus, so
// only the newest monitor would hear of changes. Every AudioDeviceMonitor listens through this one.
class SharedDeviceMonitor {
    // The handler runs on the Qt thread, the bridge is used from GStreamer's threads. The bridge
    // also serves as the key by which forget() finds the entry.
    struct Listener {
        std::shared_ptr<ThreadBridge> bridge;
        std::function<void(GstMessage *)> handler;
    };
    // Outlives the monitor while GStreamer still runs the bus handler.
    struct Listeners {
        std::mutex mutex;
        std::vector<Listener> list;
    };

public:
    static std::shared_ptr<SharedDeviceMonitor> get()
    {
        // A weak reference lets the monitor stop when its last user goes; the next call then
        // builds and starts a new one. The lookup takes no lock, so callers stay on one thread,
        // the Qt thread.
        static std::weak_ptr<SharedDeviceMonitor> current;
        auto shared = current.lock();
        if (!shared) {
            shared = std::make_shared<SharedDeviceMonitor>();
            current = shared;
        }
        return shared;
    }

    SharedDeviceMonitor()
    {
        ensureGstInitialized();
        m_monitor = gst_device_monitor_new();
        // A device passes if it matches either filter. GStreamer wants filters added before the
        // monitor starts.
        gst_device_monitor_add_filter(m_monitor, "Audio/Source", nullptr);
        gst_device_monitor_add_filter(m_monitor, "Audio/Sink", nullptr);
        GstRef<GstBus> bus(gst_device_monitor_get_bus(m_monitor));
        // The bus gets its own heap-held shared reference to the listener list, released by the
        // destroy notify. The handler is installed before the start below so that messages posted
        // while starting reach onMessage too.
        gst_bus_set_sync_handler(bus.get(), &SharedDeviceMonitor::onMessage,
                                 new std::shared_ptr<Listeners>(m_listeners),
                                 [](gpointer data) { delete static_cast<std::shared_ptr<Listeners> *>(data); });
        m_started = gst_device_monitor_start(m_monitor);
    }
    ~SharedDeviceMonitor()
    {
        // Providers count their starts, so each one started by ensureStarted() needs its own stop
        // besides the monitor's. The exchanged vector lives until the loop ends and keeps the
        // references valid meanwhile.
        for (const auto &provider : std::exchange(m_startedLate, {}))
            gst_device_provider_stop(provider.get());
        if (m_started)
            gst_device_monitor_stop(m_monitor);
        GstRef<GstBus> bus(gst_device_monitor_get_bus(m_monitor));
        // Replacing the handler with null runs the destroy notify, which frees the bus's reference
        // to the listener list.
        gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
        gst_object_unref(m_monitor);
    }
    SharedDeviceMonitor(const SharedDeviceMonitor &) = delete;
    SharedDeviceMonitor &operator=(const SharedDeviceMonitor &) = delete;

    bool started() const { return m_started; }

    // Starts what did not start: the monitor when none of its providers did, else each provider that
    // failed (a sound server that came up after the monitor). True when the monitor runs.
    bool ensureStarted()
    {
        if (!m_started)
            return m_started = gst_device_monitor_start(m_monitor);
        for (auto &provider : providers()) {
            // The start is tried only on a provider that is not running, and only a successful one
            // is moved to m_startedLate to be stopped later. One that fails again is released with
            // the temporary list and retried on the next call, so true does not mean that every
            // provider runs.
            if (!gst_device_provider_is_started(provider.get()) && gst_device_provider_start(provider.get()))
                m_startedLate.push_back(std::move(provider));
        }
        return true;
    }

    // The audio devices of the running providers in GStreamer's order, leaving out a provider that
    // another one stands in for, as GstDeviceMonitor lists them. Unlike it, this never probes a
    // provider that does not run: a probe of the PulseAudio provider leaves its connection's memory
    // pool mapped (64 MiB of address space, 64 KiB resident) every time.
    std::vector<GstRef<GstDevice>> devices()
    {
        std::vector<GstRef<GstDevice>> out;
        if (!ensureStarted())
            return out;
        const auto all = providers();
        std::set<std::string> hidden;
        // Hidden names are gathered in a full pass first, because a provider may hide one that
        // comes earlier. With providers A, B where B hides A, a single pass would already have
        // listed A's devices and the same hardware could appear twice.
        for (const auto &provider : all) {
            gchar **names = gst_device_provider_get_hidden_providers(provider.get());
            for (gchar **name = names; name && *name; ++name)
                hidden.insert(*name);
            g_strfreev(names);
        }
        for (const auto &provider : all) {
            // The factory is borrowed from the provider, so it is not released here. Its object
            // name is what the hidden list holds.
            GstDeviceProviderFactory *factory = gst_device_provider_get_factory(provider.get());
            if (!gst_device_provider_is_started(provider.get())
                || (factory && hidden.count(GST_OBJECT_NAME(factory)) != 0))
                continue;
            GList *list = gst_device_provider_get_devices(provider.get());
            for (GList *item = list; item; item = item->next) {
                // The list hands over a reference to each device. Wrapping every item before the
                // class test releases the rejected ones too, and leaves only the list cells for
                // g_list_free.
                GstRef<GstDevice> device(GST_DEVICE(item->data));
                if (gst_device_has_classes(device.get(), "Audio/Source")
                    || gst_device_has_classes(device.get(), "Audio/Sink"))
                    out.push_back(std::move(device));
            }
            g_list_free(list);
        }
        return out;
    }

    // `handler` gets every message of the monitor's bus on the Qt thread, through `bridge`.
    void listen(const std::shared_ptr<ThreadBridge> &bridge, std::function<void(GstMessage *)> handler)
    {
        std::lock_guard lock(m_listeners->mutex);
        m_listeners->list.push_back({bridge, std::move(handler)});
    }
    // After this returns, onMessage posts nothing more for the bridge, but work queued earlier may
    // still run unless its owner is destroyed.
    void forget(const std::shared_ptr<ThreadBridge> &bridge)
    {
        std::lock_guard lock(m_listeners->mutex);
        std::erase_if(m_listeners->list, [&](const Listener &listener) { return listener.bridge == bridge; });
    }

private:
    // The monitor's providers (GStreamer has one of each per process).
    std::vector<GstRef<GstDeviceProvider>> providers() const
    {
        std::vector<GstRef<GstDeviceProvider>> out;
        gchar **names = gst_device_monitor_get_providers(m_monitor);
        for (gchar **name = names; name && *name; ++name) {
            // The lookup returns a new reference to the process's single instance, which the
            // GstRef takes over. A name without a provider is skipped.
            if (GstDeviceProvider *provider = gst_device_provider_factory_get_by_name(*name))
                out.emplace_back(provider);
        }
        g_strfreev(names);
        return out;
    }

    // Runs on whichever thread posts the message, so it only queues work. Returning GST_BUS_DROP
    // makes the handler responsible for the message: the shared pointer frees it when the last
    // listener's work has run or been discarded, or right here with no listeners.
    static GstBusSyncReply onMessage(GstBus *, GstMessage *message, gpointer data)
    {
        auto &listeners = **static_cast<std::shared_ptr<Listeners> *>(data);
        std::shared_ptr<GstMessage> kept(message, [](GstMessage *m) { gst_message_unref(m); });
        std::lock_guard lock(listeners.mutex);
        for (const auto &listener : listeners.list) {
            // The handler is copied into the posted work because forget() may erase the list entry
            // before that work runs.
            auto handle = listener.handler;
            listener.bridge->post([handle, kept] { handle(kept.get()); });
        }
        return GST_BUS_DROP;
    }

    GstDeviceMonitor *m_monitor = nullptr;
    bool m_started = false;
    std::vector<GstRef<GstDeviceProvider>> m_startedLate; // stopped with the monitor
    std::shared_ptr<Listeners> m_listeners = std::make_shared<Listeners>();
};

} // namespace

// Holds the state behind AudioDeviceMonitor and is used on the Qt thread. It registers m_bridge
// with the shared monitor, and its probe coroutine can outlive it, which is why some state is held
// through shared pointers.
class AudioDeviceMonitorPrivate {
public:
    AudioDeviceMonitorPrivate(AudioDeviceMonitor *owner, MediaLog log, Timers *timers);
    ~AudioDeviceMonitorPrivate();

    // Friendship with AudioDeviceMonitor lets createDeviceElement() reach this object without a
    // public accessor.
    static const AudioDeviceMonitorPrivate &of(const AudioDeviceMonitor &monitor) { return *monitor.d; }

    QList<AudioDeviceInfo> devices(Kind kind) const;
    std::optional<AudioDeviceInfo> defaultDevice(Kind kind) const;
    void select(const QString &id, Kind kind, QString &selected);
    GstElement *createElement(const QString &id, Kind kind) const;
    QCoro::Task<bool> probeCapture(std::chrono::milliseconds limit);
    // The probe's steps: the selected (else default) input's element, null when there is none (logged);
    // `result` resolved by the first buffer that reaches `sink`, failed by an error on `bus`.
    GstElement *createProbedInput();
    static void resolveOnFirstBuffer(GstElement *sink, const std::shared_ptr<ThreadBridge> &bridge,
                                     Deferred<bool> result);
    void failOnBusError(GstBus *bus, const std::shared_ptr<ThreadBridge> &bridge, Deferred<bool> result);
    void onBusMessage(GstMessage *message);

    AudioDeviceMonitor *q;
    MediaLog m_log;
    Timers *m_timers = nullptr;
    // Filled only when the caller passes no timers; m_timers then points into it.
    std::unique_ptr<Timers> m_ownTimers;
    std::shared_ptr<SharedDeviceMonitor> m_shared;
    std::shared_ptr<ThreadBridge> m_bridge;
    // Inputs followed by outputs, as of the last listing that succeeded in the constructor or
    // onBusMessage(). Both build it in the same order, since the comparison is sensitive to order.
    QList<AudioDeviceInfo> m_lastSeen;
    QString m_selectedInput;
    QString m_selectedOutput;
    // Set to false by the destructor. A probe copies the pointer before it suspends, so it can
    // tell afterwards whether the members still exist.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Copies of a Deferred share one state, so failing an entry here wakes the probe that awaits
    // it.
    QList<Deferred<bool>> m_pendingProbes;
};

AudioDeviceMonitor::AudioDeviceMonitor(MediaLog log, Timers *timers, QObject *parent)
    : QObject(parent), d(std::make_unique<AudioDeviceMonitorPrivate>(this, std::move(log), timers))
{}

AudioDeviceMonitor::~AudioDeviceMonitor() = default;

QList<AudioDeviceInfo> AudioDeviceMonitor::inputDevices() const
{
    return d->devices(Kind::input);
}
QList<AudioDeviceInfo> AudioDeviceMonitor::outputDevices() const
{
    return d->devices(Kind::output);
}
std::optional<AudioDeviceInfo> AudioDeviceMonitor::defaultDevice(Kind kind) const
{
    return d->defaultDevice(kind);
}
void AudioDeviceMonitor::selectInput(const QString &id)
{
    // Throws for an unlisted id, in which case the selection stays as it was and no signal goes
    // out.
    d->select(id, Kind::input, d->m_selectedInput);
    Q_EMIT inputSelected(id);
}
void AudioDeviceMonitor::selectOutput(const QString &id)
{
    d->select(id, Kind::output, d->m_selectedOutput);
    Q_EMIT outputSelected(id);
}
QString AudioDeviceMonitor::selectedInputId() const
{
    return d->m_selectedInput;
}
QString AudioDeviceMonitor::selectedOutputId() const
{
    return d->m_selectedOutput;
}
QCoro::Task<bool> AudioDeviceMonitor::probeCapture(std::chrono::milliseconds limit)
{
    return d->probeCapture(limit);
}

GstElement *createDeviceElement(const AudioDeviceMonitor &monitor, const QString &id, Kind kind)
{
    return AudioDeviceMonitorPrivate::of(monitor).createElement(id, kind);
}

AudioDeviceMonitorPrivate::AudioDeviceMonitorPrivate(AudioDeviceMonitor *owner, MediaLog log, Timers *timers)
    : q(owner), m_log(std::move(log)), m_timers(timers), m_bridge(std::make_shared<ThreadBridge>(owner))
{
    if (!m_timers) {
        m_ownTimers = std::make_unique<QtTimers>();
        m_timers = m_ownTimers.get();
    }
    m_shared = SharedDeviceMonitor::get();
    // Capturing this is sound only because the destructor detaches the bridge and forgets the
    // listener. Listening starts before the first listing, so a device that appears in between is
    // still reported.
    m_shared->listen(m_bridge, [this](GstMessage *message) { onBusMessage(message); });
    if (!m_shared->ensureStarted())
        m_log.e(QStringLiteral("AudioDeviceMonitor:start"), QStringLiteral("the device monitor did not start"));
    else
        m_lastSeen = devices(Kind::input) + devices(Kind::output);
}

AudioDeviceMonitorPrivate::~AudioDeviceMonitorPrivate()
{
    *m_alive = false;
    // Detaching first stops new posts, then the entry is removed. The two mutexes are taken one
    // after the other, never nested, while onMessage holds the list's mutex as it takes the
    // bridge's; nesting them the other way round could deadlock.
    m_bridge->detach();
    m_shared->forget(m_bridge);
    // A probe still waiting finishes with a failure once control is back in the event loop.
    for (auto &pending : m_pendingProbes) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [pending]() mutable { pending.fail(QStringLiteral("the audio device monitor was closed")); },
            Qt::QueuedConnection);
    }
}

QList<AudioDeviceInfo> AudioDeviceMonitorPrivate::devices(Kind kind) const
{
    // This call must come before the started() test, since it may be what gets the monitor
    // running. An empty result therefore means no such device, while a monitor that cannot start
    // throws.
    const auto listed = m_shared->devices(); // starts what did not start
    if (!m_shared->started())
        throw MediaError(QStringLiteral("The audio device monitor is not running"));
    QList<AudioDeviceInfo> result;
    for (const auto &device : listed) {
        if (kindOf(device.get()) == kind)
            result.append(infoOf(device.get()));
    }
    return result;
}

// With inputs X and Y where only Y is marked default, Y is returned; with neither marked, X.
// Throws like devices() when the monitor is not running.
std::optional<AudioDeviceInfo> AudioDeviceMonitorPrivate::defaultDevice(Kind kind) const
{
    const auto list = devices(kind);
    for (const auto &device : list) {
        if (device.isDefault)
            return device;
    }
    // A provider that marks no default: the first device is the one the system would use.
    if (!list.isEmpty())
        return list.first();
    return std::nullopt;
}

// `selected` is the caller's field for that kind and is written only after the id is found among
// devices of the same kind. It is not cleared when the device later disappears.
void AudioDeviceMonitorPrivate::select(const QString &id, Kind kind, QString &selected)
{
    const auto list = devices(kind);
    const bool listed = std::any_of(list.begin(), list.end(), [&](const AudioDeviceInfo &d) { return d.id == id; });
    if (!listed)
        throw MediaError(QStringLiteral("No such audio device: ") + id);
    selected = id;
}

// Reads the shared list directly, so a monitor that is not running gives null here instead of the
// exception that devices() throws. The kind is compared as well because an input and an output may
// share an id.
GstElement *AudioDeviceMonitorPrivate::createElement(const QString &id, Kind kind) const
{
    for (const auto &device : m_shared->devices()) {
        if (kindOf(device.get()) == kind && idOf(device.get()) == id)
            return gst_device_create_element(device.get(), nullptr);
    }
    return nullptr;
}

GstElement *AudioDeviceMonitorPrivate::createProbedInput()
{
    try {
        QString id = m_selectedInput;
        // The default is used only when nothing was selected. A selected device that has gone
        // fails the probe rather than letting another microphone answer for it.
        if (id.isEmpty()) {
            auto device = defaultDevice(Kind::input);
            if (!device)
                throw MediaError(QStringLiteral("There is no audio input device"));
            id = device->id;
        }
        GstElement *source = createElement(id, Kind::input);
        if (!source)
            throw MediaError(QStringLiteral("The audio input device is gone: ") + id);
        return source;
    } catch (const std::exception &error) {
        m_log.e(QStringLiteral("AudioDeviceMonitor:probeCapture"), QString::fromUtf8(error.what()));
        return nullptr;
    }
}

// The pad probe fires on a streaming thread, yet resolving resumes the waiting coroutine, so the
// resolve is posted to the Qt thread. The heap pair belongs to the pad probe and is deleted by its
// destroy notify, whether a buffer came or not.
void AudioDeviceMonitorPrivate::resolveOnFirstBuffer(GstElement *sink, const std::shared_ptr<ThreadBridge> &bridge,
                                                     Deferred<bool> result)
{
    GstRef<GstPad> pad(gst_element_get_static_pad(sink, "sink"));
    auto *data = new std::pair<std::shared_ptr<ThreadBridge>, Deferred<bool>>(bridge, result);
    gst_pad_add_probe(
        pad.get(), GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad *, GstPadProbeInfo *, gpointer user) {
            auto *pair = static_cast<std::pair<std::shared_ptr<ThreadBridge>, Deferred<bool>> *>(user);
            auto deferred = pair->second;
            pair->first->post([deferred]() mutable { deferred.resolve(true); });
            // One buffer is enough; removing the probe keeps later buffers from posting more work.
            return GST_PAD_PROBE_REMOVE;
        },
        data,
        [](gpointer user) { delete static_cast<std::pair<std::shared_ptr<ThreadBridge>, Deferred<bool>> *>(user); });
}

void AudioDeviceMonitorPrivate::failOnBusError(GstBus *bus, const std::shared_ptr<ThreadBridge> &bridge,
                                               Deferred<bool> result)
{
    // The handler takes a copy of the log and of the Deferred instead of this, so it does not
    // depend on the private object's lifetime.
    auto log = m_log;
    forwardBusToQt(bus, bridge, [result, log](GstMessage *message) mutable {
        if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR)
            return;
        GError *error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        const QString text = takeErrorText(error);
        log.e(QStringLiteral("AudioDeviceMonitor:probeCapture"), text);
        result.fail(text);
    });
}

QCoro::Task<bool> AudioDeviceMonitorPrivate::probeCapture(std::chrono::milliseconds limit)
{
    m_log.d(QStringLiteral("AudioDeviceMonitor:probeCapture"));
    GstElement *source = createProbedInput();
    if (!source)
        co_return false;

    // A new pipeline has a floating reference; sinking it gives the GstRef real ownership. The
    // source and sink are floating too and are taken over by the bin.
    GstRef<GstElement> pipeline(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("audio-probe"))));
    GstElement *sink = gst_element_factory_make("fakesink", nullptr);
    // The sink neither waits for the clock nor for a first buffer to complete its state change, so
    // only the pad probe decides when sound has arrived.
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline.get()), source, sink, nullptr);
    gst_element_link(source, sink);

    Deferred<bool> result;
    // Registered before the wait so that the destructor can end it.
    m_pendingProbes.append(result);
    // A bridge of its own lets this probe be cut off at its end without silencing the device
    // change messages on m_bridge.
    auto bridge = std::make_shared<ThreadBridge>(q);
    resolveOnFirstBuffer(sink, bridge, result);
    GstRef<GstBus> bus(gst_element_get_bus(pipeline.get()));
    failOnBusError(bus.get(), bridge, result);
    // Buffer, bus error and timeout are all armed before the pipeline plays, so none can be
    // missed. The first to settle the Deferred decides: with a limit of 3000 ms, a buffer at 200
    // ms gives true and the later timeout would change nothing.
    Timer timeout = m_timers->singleShot(
        limit, q, [result]() mutable { result.fail(QStringLiteral("the audio input delivered nothing in time")); });

    bool ok = false;
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        m_log.e(QStringLiteral("AudioDeviceMonitor:probeCapture"),
                QStringLiteral("the audio input could not be opened"));
        // The Deferred is already done when awaited below, so the coroutine goes straight on to
        // the cleanup without suspending.
        result.fail(QStringLiteral("the audio input could not be opened"));
    }
    // The copy lives in the coroutine's frame. After the wait the monitor may be destroyed, so no
    // member may be touched before this flag is checked.
    auto alive = m_alive;
    try {
        ok = co_await result;
    } catch (const std::exception &error) {
        // The flag is tested first because m_log is a member. The text comparison skips the
        // failure logged above; the literals must stay identical or it is logged twice.
        if (*alive && QString::fromUtf8(error.what()) != QStringLiteral("the audio input could not be opened"))
            m_log.e(QStringLiteral("AudioDeviceMonitor:probeCapture"), QString::fromUtf8(error.what()));
        ok = false;
    }
    // Release the device at once: the microphone must not stay busy.
    bridge->detach();
    // GStreamer requires an element to be in the NULL state before its last reference goes, which
    // happens when `pipeline` leaves scope.
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
    if (*alive) {
        timeout.cancel();
        // Drops this probe's entry, which is done by now, and leaves those of probes still
        // waiting.
        m_pendingProbes.removeIf([&](const Deferred<bool> &d) { return d.isDone(); });
    } else {
        // The monitor is gone here, and with it any timers it owned, so neither m_timers nor
        // m_pendingProbes is used.
        timeout.detach();
    }
    co_return ok;
}

void AudioDeviceMonitorPrivate::onBusMessage(GstMessage *message)
{
    GstDevice *device = nullptr;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_DEVICE_ADDED:
        gst_message_parse_device_added(message, &device);
        break;
    case GST_MESSAGE_DEVICE_REMOVED:
        gst_message_parse_device_removed(message, &device);
        break;
    case GST_MESSAGE_DEVICE_CHANGED:
        gst_message_parse_device_changed(message, &device, nullptr);
        break;
    default:
        return;
    }
    // The parse calls return a new reference, which this releases on every path out, the failed
    // listing included.
    GstRef<GstDevice> held(device);
    QList<AudioDeviceInfo> now;
    try {
        // Lists afresh rather than applying the message, since several changes may have happened
        // by the time it runs. On failure m_lastSeen is kept, so the next message is still
        // compared with the last good list.
        now = devices(Kind::input) + devices(Kind::output);
    } catch (const std::exception &error) {
        m_log.e(QStringLiteral("AudioDeviceMonitor:devicesChanged"), QString::fromUtf8(error.what()));
        return;
    }
    // The monitor also announces the devices it already had when it started: those are no change.
    // A removal always is, even when the list looks as it did at the last report: the device may
    // have come and gone in between, and someone may have chosen it meanwhile.
    bool changed = now != m_lastSeen || GST_MESSAGE_TYPE(message) == GST_MESSAGE_DEVICE_REMOVED;
    // Suppose m_lastSeen is {A, B}. A late announcement of A changes nothing and is ignored. If C
    // came and went before its message ran, the list is still {A, B}, but C is not in it, so the
    // change is reported.
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_DEVICE_ADDED && device) {
        const QString id = idOf(device);
        const Kind kind = kindOf(device);
        changed = changed || std::none_of(m_lastSeen.begin(), m_lastSeen.end(), [&](const AudioDeviceInfo &d) {
                      return d.id == id && d.kind == kind;
                  });
    }
    // Stored before the signal, so a message handled while a slot runs is compared with this newer
    // list.
    m_lastSeen = now;
    if (changed)
        Q_EMIT q->devicesChanged();
}

} // namespace merrow::media
