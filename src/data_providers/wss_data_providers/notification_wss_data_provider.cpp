#include "data_providers/wss_data_providers/notification_wss_data_provider.h"

#include "app/app_logs.h"

#include <stdexcept>

namespace merrow {

namespace {

const Json &payload(const Json &message)
{
    return json_read::object(json_read::field(message, "text"), "text");
}

// Calls the listener's callback for `eventId` with the fields it takes; a listener without that
// callback is skipped without reading anything.
void deliver(const NotificationWSSListener &listener, const std::string &eventId, const Json &message)
{
    using namespace json_read;
    if (eventId == "new_dialog_vesk") {
        if (listener.onNewDialog)
            listener.onNewDialog();
    } else if (eventId == "dialog_taken_vesk") {
        if (listener.onDialogTaken)
            listener.onDialogTaken();
    } else if (eventId == "dialog_closed_vesk") {
        if (listener.onDialogClosed)
            listener.onDialogClosed();
    } else if (eventId == "call") {
        if (listener.onCall) {
            const Json &text = payload(message);
            listener.onCall(json_read::text(text, "clientId"), json_read::text(text, "caller"),
                            json_read::text(text, "to"));
        }
    } else if (eventId == "outboundCall") {
        if (listener.onOutboundCall) {
            const Json &text = payload(message);
            listener.onOutboundCall(json_read::text(text, "to"), json_read::text(text, "from"));
        }
    } else if (eventId == "live") {
        if (listener.onLive) {
            const Json &data = object(field(payload(message), "data"), "data");
            listener.onLive(json_read::text(data, "clientId"));
        }
    } else if (eventId == "crmData") {
        if (listener.onCrmData) {
            const Json &text = payload(message);
            listener.onCrmData(json_read::text(text, "caller"), text);
        }
    } else if (eventId == "transferCall") {
        if (listener.onTransferCall) {
            const Json &text = payload(message);
            listener.onTransferCall(json_read::text(text, "caller"), json_read::text(text, "originClid"));
        }
    } else {
        throw std::runtime_error("NotificationWSSDataProvider:onData:error Unknown event id: " + eventId);
    }
}

} // namespace

QUrl NotificationWSSDataProvider::channelUrl(const StageValues &stage, const QString &accountId)
{
    QUrl url;
    url.setScheme(QStringLiteral("wss"));
    url.setHost(stage.wssHost);
    url.setPort(stage.wssNotificationPort);
    url.setPath(QStringLiteral("/ws/") + accountId);
    return url;
}

NotificationWSSDataProvider::NotificationWSSDataProvider(const StageValues &stage, const QString &accountId,
                                                         TimeSource time)
    : WebSocketsDataProvider(QStringLiteral("NotificationWSSDataProvider"), channelUrl(stage, accountId), time)
{
}

void NotificationWSSDataProvider::addListener(const std::shared_ptr<const NotificationWSSListener> &listener)
{
    log().d(QStringLiteral("NotificationWSSDataProvider:addListener"));
    m_listeners.add(listener);
}

void NotificationWSSDataProvider::removeListener(const std::shared_ptr<const NotificationWSSListener> &listener)
{
    log().d(QStringLiteral("NotificationWSSDataProvider:removeListener"));
    m_listeners.removeFirst(listener);
}

void NotificationWSSDataProvider::removeAllListeners()
{
    log().d(QStringLiteral("NotificationWSSDataProvider:removeAllListeners"));
    m_listeners.clear();
}

void NotificationWSSDataProvider::onData(const QString &message)
{
    const std::weak_ptr<void> alive = aliveToken();
    try {
        const Json json = Json::parse(message.toStdString());
        json_read::object(json, "message");
        const std::string eventId = toStd(json_read::text(json, "eventid"));
        log().d(QStringLiteral("NotificationWSSDataProvider:onData:") + QString::fromStdString(eventId)
                + QStringLiteral(", listenersCount ") + QString::number(m_listeners.size()));
        m_listeners.forEach(alive, [&](const NotificationWSSListener &listener) { deliver(listener, eventId, json); });
    } catch (...) {
        log().e(QStringLiteral("NotificationWSSDataProvider:onData"), std::current_exception());
    }
}

} // namespace merrow
