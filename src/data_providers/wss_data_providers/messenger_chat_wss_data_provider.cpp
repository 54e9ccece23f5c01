#include "data_providers/wss_data_providers/messenger_chat_wss_data_provider.h"

#include "app/app_logs.h"

#include <stdexcept>

namespace merrow {

QUrl MessengerChatWSSDataProvider::channelUrl(const StageValues &stage, const QString &veskId)
{
    QUrl url;
    url.setScheme(QStringLiteral("wss"));
    url.setHost(stage.wssHost);
    if (stage.wssMessengerPort > 0)
        url.setPort(stage.wssMessengerPort);
    url.setPath(QStringLiteral("/ws/") + veskId);
    return url;
}

MessengerChatWSSDataProvider::MessengerChatWSSDataProvider(const StageValues &stage, const QString &veskId,
                                                           TimeSource time)
    : WebSocketsDataProvider(QStringLiteral("MessengerChatWSSDataProvider"), channelUrl(stage, veskId), time)
{
}

void MessengerChatWSSDataProvider::addListener(const std::shared_ptr<const MessengerChatWSSListener> &listener)
{
    log().d(QStringLiteral("MessengerChatWSSDataProvider:addListener"));
    m_listeners.add(listener);
}

void MessengerChatWSSDataProvider::removeListener(const std::shared_ptr<const MessengerChatWSSListener> &listener)
{
    log().d(QStringLiteral("MessengerChatWSSDataProvider:removeListener"));
    m_listeners.removeFirst(listener);
}

void MessengerChatWSSDataProvider::removeAllListeners()
{
    log().d(QStringLiteral("MessengerChatWSSDataProvider:removeAllListeners"));
    m_listeners.clear();
}

void MessengerChatWSSDataProvider::onData(const QString &message)
{
    const std::weak_ptr<void> alive = aliveToken();
    try {
        const Json json = Json::parse(message.toStdString());
        json_read::object(json, "message");
        const std::string eventId = toStd(json_read::text(json, "eventid"));
        log().d(QStringLiteral("MessengerChatWSSDataProvider:onData:") + QString::fromStdString(eventId)
                + QStringLiteral(", listenersCount ") + QString::number(m_listeners.size()));
        m_listeners.forEach(alive, [&](const MessengerChatWSSListener &listener) {
            if (eventId != "message_from_vesk")
                throw std::runtime_error("MessengerChatWSSDataProvider:onData:error Unknown event id: " + eventId);
            const MessengerWSSDialogChat chat = MessengerWSSDialogChat::fromJson(json_read::field(json, "text"));
            if (listener.onMessage)
                listener.onMessage(chat);
        });
    } catch (...) {
        log().e(QStringLiteral("MessengerChatWSSDataProvider:onData"), std::current_exception());
    }
}

} // namespace merrow
