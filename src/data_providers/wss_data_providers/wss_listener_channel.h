#pragma once

#include "core/app_logs.h"
#include "core/json_read.h"
#include "core/listener_list.h"
#include "data_providers/wss_data_providers/web_sockets_data_provider.h"

#include <memory>
#include <string>

namespace merrow {

// A channel whose messages are {"eventid": ..., "text": {...}} handed to listeners of type L in the
// order they were added. A message that is not a JSON object with a text "eventid", or whose delivery
// to a listener fails (unknown event id, missing or wrong-typed field), ends there with one error
// line; with no listener nothing beyond the event id is read.
template <class L>
class WssListenerChannel : public WebSocketsDataProvider {
public:
    // The listener hears every message until its subscription is released.
    [[nodiscard]] Subscription addListener(L listener)
    {
        log().d(className() + QStringLiteral(":addListener"));
        return m_listeners.add(std::move(listener),
                               [name = className()] { log().d(name + QStringLiteral(":removeListener")); });
    }
    void removeAllListeners()
    {
        log().d(className() + QStringLiteral(":removeAllListeners"));
        m_listeners.clear();
    }
    std::size_t listenerCount() const { return m_listeners.size(); }

    void onData(const QString &message) final
    {
        const QString label = className() + QStringLiteral(":onData");
        try {
            const Json json = parseJsonText(message.toUtf8());
            json_read::object(json, "message");
            const std::string eventId = toStd(json_read::text(json, "eventid"));
            log().d(label + QLatin1Char(':') + QString::fromStdString(eventId) + QStringLiteral(", listenersCount ")
                    + QString::number(m_listeners.size()));
            m_listeners.forEach([&](const L &listener) { deliver(listener, eventId, json); });
        } catch (...) {
            log().e(label, std::current_exception());
        }
    }

protected:
    using WebSocketsDataProvider::WebSocketsDataProvider;

    // Calls the listener's callback for `eventId`; throws on an unknown id or a bad payload.
    virtual void deliver(const L &listener, const std::string &eventId, const Json &message) const = 0;

private:
    ListenerList<L> m_listeners;
};

} // namespace merrow
