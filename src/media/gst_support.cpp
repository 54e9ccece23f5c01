/*
 * Starts GStreamer and moves its callbacks to the Qt thread. A bus message passes from the sync
 * handler, on the posting thread, through ThreadBridge::post into the owner's event queue, where
 * the handler runs.
 */
#include "media/gst_support.h"

#include "core/process_memory.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace merrow::media {

void ensureGstInitialized()
{
    // A throw leaves the static uninitialised, so the next call tries again.
    static const bool initialized = [] {
        limitAllocatorArenas();
        GError *error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error))
            throw MediaError(QStringLiteral("GStreamer could not start: ") + takeErrorText(error));
        return true;
    }();
    (void)initialized;
}

QString takeErrorText(GError *error)
{
    // GStreamer may fail without setting an error.
    if (!error)
        return QStringLiteral("unknown error");
    QString text = QString::fromUtf8(error->message);
    g_error_free(error);
    return text;
}

void ThreadBridge::post(std::function<void()> work)
{
    // The lock is held while queuing, so detach() waits for a post in progress and the owner
    // cannot vanish under it.
    std::lock_guard lock(m_mutex);
    if (!m_owner)
        return;
    QMetaObject::invokeMethod(
        m_owner, [work = std::move(work)] { work(); }, Qt::QueuedConnection);
}

void ThreadBridge::detach()
{
    std::lock_guard lock(m_mutex);
    m_owner = nullptr;
}

void forwardBusToQt(GstBus *bus, const std::shared_ptr<ThreadBridge> &bridge,
                    std::function<void(GstMessage *message)> handler)
{
    // Owned by the bus and deleted when its handler is replaced or the bus is freed.
    struct Forward {
        std::shared_ptr<ThreadBridge> bridge;
        std::function<void(GstMessage *)> handler;
    };
    gst_bus_set_sync_handler(
        bus,
        [](GstBus *, GstMessage *message, gpointer data) -> GstBusSyncReply {
            auto *forward = static_cast<Forward *>(data);
            // A handler that drops a message owns it: the posted work keeps it until run or discarded.
            std::shared_ptr<GstMessage> kept(message, [](GstMessage *m) { gst_message_unref(m); });
            auto handle = forward->handler;
            forward->bridge->post([handle, kept] { handle(kept.get()); });
            return GST_BUS_DROP;
        },
        new Forward{bridge, std::move(handler)}, [](gpointer data) { delete static_cast<Forward *>(data); });
}

} // namespace merrow::media
