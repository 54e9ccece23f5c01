#pragma once

// Small helpers shared by the GStreamer-based parts of the media engine: process-wide
// initialisation, owning pointers, a bridge that carries callbacks from GStreamer threads to the
// Qt thread, and a one-shot awaitable result. Private to the media library.

#include "media/media_log.h"

#include <QObject>
#include <QString>

#include <gst/gst.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace merrow::media {

// Initialises GStreamer once per process; safe to call from anywhere on the Qt thread.
void ensureGstInitialized();

struct GstObjectUnref {
    void operator()(gpointer object) const
    {
        if (object)
            gst_object_unref(object);
    }
};
template <typename T>
using GstRef = std::unique_ptr<T, GstObjectUnref>;

// The text of a GError, freeing it.
QString takeErrorText(GError *error);

// Carries work from GStreamer's threads to the Qt thread. GStreamer callbacks hold a shared
// reference to the bridge; once the owner calls detach() (before it goes away) nothing more is
// posted, and work already posted to a destroyed owner is dropped by Qt.
class ThreadBridge {
public:
    explicit ThreadBridge(QObject *owner) : m_owner(owner) {}
    void post(std::function<void()> work);
    void detach();

    // A heap copy of a shared reference for GStreamer user data, with its destroy notify.
    static gpointer newRef(const std::shared_ptr<ThreadBridge> &bridge)
    {
        return new std::shared_ptr<ThreadBridge>(bridge);
    }
    static void deleteRef(gpointer data, GClosure * = nullptr)
    {
        delete static_cast<std::shared_ptr<ThreadBridge> *>(data);
    }
    static void deleteRefNotify(gpointer data) { deleteRef(data); }
    static ThreadBridge &from(gpointer data) { return **static_cast<std::shared_ptr<ThreadBridge> *>(data); }

private:
    std::mutex m_mutex;
    QObject *m_owner;
};

// Forwards every message of a bus to `handler` on the Qt thread.
void forwardBusToQt(GstBus *bus, const std::shared_ptr<ThreadBridge> &bridge,
                    std::function<void(GstMessage *message)> handler);

// A result that arrives later on the Qt thread; co_await it once. Resolving or failing twice
// keeps the first outcome.
template <typename T>
class Deferred {
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;
        bool done = false;
    };

public:
    Deferred() : m_state(std::make_shared<State>()) {}

    bool isDone() const { return m_state->done; }
    void resolve(T value)
    {
        if (m_state->done)
            return;
        m_state->value = std::move(value);
        finish();
    }
    void fail(std::exception_ptr error)
    {
        if (m_state->done)
            return;
        m_state->error = std::move(error);
        finish();
    }
    void fail(const QString &text) { fail(std::make_exception_ptr(MediaError(text))); }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> handle) { state->waiter = handle; }
        T await_resume()
        {
            if (state->error)
                std::rethrow_exception(state->error);
            return std::move(*state->value);
        }
    };
    Awaiter operator co_await() const { return Awaiter{m_state}; }

private:
    void finish()
    {
        auto state = m_state; // the resumed coroutine may destroy this object
        state->done = true;
        if (auto waiter = std::exchange(state->waiter, {}))
            waiter.resume();
    }
    std::shared_ptr<State> m_state;
};

} // namespace merrow::media
