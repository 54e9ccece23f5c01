#include "data_providers/wss_data_providers/notification_wss_data_provider.h"

#include "core/app_logs.h"

#include <stdexcept>

namespace merrow {

namespace {

const Json &payload(const Json &message)
{
    return json_read::object(json_read::field(message, "text"), "text");
}

} // namespace

void NotificationWSSDataProvider::deliver(const NotificationWSSListener &listener, const std::string &eventId,
                                          const Json &message) const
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

QUrl NotificationWSSDataProvider::channelUrl(const StageValues &stage, const QString &accountId)
{
    return channelAddress(stage.wssHost, stage.wssNotificationPort, accountId);
}

NotificationWSSDataProvider::NotificationWSSDataProvider(const StageValues &stage, const QString &accountId,
                                                         TimeSource time)
    : WssListenerChannel(QStringLiteral("NotificationWSSDataProvider"), channelUrl(stage, accountId), time)
{}

} // namespace merrow
