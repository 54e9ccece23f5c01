// libFuzzer target for the messages of the two WebSocket channels (build/fuzz, scripts/fuzz): one text
// frame handed to the notification and the messenger channel, with a listener for every event.
#include "core/clock.h"
#include "data_providers/wss_data_providers/messenger_chat_wss_data_provider.h"
#include "data_providers/wss_data_providers/notification_wss_data_provider.h"
#include "fuzz_support.h"

#include <memory>

using namespace merrow;

namespace {

std::unique_ptr<NotificationWSSDataProvider> notifications;
std::unique_ptr<MessengerChatWSSDataProvider> messenger;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::start(argc, argv);
    const StageValues stage;
    notifications = std::make_unique<NotificationWSSDataProvider>(stage, QStringLiteral("1"), TimeSource::system());
    messenger = std::make_unique<MessengerChatWSSDataProvider>(stage, QStringLiteral("1"), TimeSource::system());

    // The listeners look at every value they are given, as the application's do.
    NotificationWSSListener listener;
    listener.onNewDialog = [] {};
    listener.onDialogTaken = [] {};
    listener.onDialogClosed = [] {};
    listener.onCall = [](const QString &clientId, const QString &caller, const QString &to) {
        (void)(clientId.size() + caller.size() + to.size());
    };
    listener.onOutboundCall = [](const QString &to, const QString &from) { (void)(to.size() + from.size()); };
    listener.onLive = [](const QString &clientId) { (void)clientId.size(); };
    listener.onCrmData = [](const QString &caller, const Json &text) { (void)(caller.size() + text.size()); };
    listener.onTransferCall = [](const QString &caller, const QString &originClid) {
        (void)(caller.size() + originClid.size());
    };
    // Kept for the fuzzer's life: a listener is called while its subscription lives.
    static Subscription notified = notifications->addListener(std::move(listener));

    MessengerChatWSSListener chats;
    chats.onMessage = [](const MessengerWSSDialogChat &chat) {
        (void)(chat.id.size() + chat.client.size() + chat.messages.size());
    };
    static Subscription chatted = messenger->addListener(std::move(chats));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // A text frame as QWebSocket hands it over.
    const QString message = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    notifications->onData(message);
    messenger->onData(message);
    return 0;
}
