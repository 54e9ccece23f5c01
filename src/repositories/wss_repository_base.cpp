#include "repositories/wss_repository_base.h"

#include "core/app_logs.h"
#include "data_providers/wss_data_providers/messenger_chat_wss_data_provider.h"
#include "data_providers/wss_data_providers/notification_wss_data_provider.h"

namespace merrow {

template <class Channel, class Listener>
WssRepositoryBase<Channel, Listener>::WssRepositoryBase(QString name, ChannelIdsProvider ids, StageValues stage,
                                                        TimeSource time)
    : m_name(std::move(name)), m_ids(std::move(ids)), m_stage(std::move(stage)), m_time(time)
{}

template <class Channel, class Listener>
WssRepositoryBase<Channel, Listener>::~WssRepositoryBase() = default;

template <class Channel, class Listener>
void WssRepositoryBase<Channel, Listener>::connect()
{
    log().d(m_name + QStringLiteral(":connect"));
    const std::optional<ChannelIds> ids = m_ids ? m_ids() : std::nullopt;
    if (!ids)
        throw NoStoredUserError(toStd(m_name) + ":connect: no signed-in user is stored");
    if (!m_channel) {
        const std::optional<QString> id = channelId(*ids);
        if (!id)
            return;
        m_channel = std::make_unique<Channel>(m_stage, *id, m_time);
    }
    m_channel->connect();
}

template <class Channel, class Listener>
Subscription WssRepositoryBase<Channel, Listener>::addListener(Listener listener)
{
    log().d(m_name + QStringLiteral(":addListener"));
    auto onChannel = std::make_shared<Subscription>();
    if (m_channel)
        *onChannel = m_channel->addListener(std::move(listener));
    return Subscription(m_alive, [name = m_name, onChannel] {
        log().d(name + QStringLiteral(":removeListener"));
        onChannel->reset();
    });
}

template <class Channel, class Listener>
QCoro::Task<> WssRepositoryBase<Channel, Listener>::dispose()
{
    log().d(m_name + QStringLiteral(":dispose"));
    if (m_channel)
        co_await m_channel->dispose();
}

template <class Channel, class Listener>
void WssRepositoryBase<Channel, Listener>::destroy()
{
    log().d(m_name + QStringLiteral(":destroy"));
    if (!m_channel)
        return;
    m_channel->removeAllListeners();
    disposeAndDelete(std::move(m_channel));
}

template class WssRepositoryBase<NotificationWSSDataProvider, NotificationWSSListener>;
template class WssRepositoryBase<MessengerChatWSSDataProvider, MessengerChatWSSListener>;

} // namespace merrow
