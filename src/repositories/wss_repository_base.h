#pragma once

#include "core/app_logs.h"
#include "core/app_urls.h"
#include "data_providers/wss_data_providers/channel_ids.h"
#include "data_providers/wss_data_providers/web_sockets_data_provider.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace merrow {

// What both channel repositories share: the channel is made on the first connect() from the ids of
// the user stored then and kept until destroy(); listeners go to the channel and are dropped when
// there is none. `Channel` is a WebSocketsDataProvider with add/remove/removeAllListeners.
template <class Channel, class Listener>
class WssRepositoryBase {
public:
    virtual ~WssRepositoryBase() = default;

    // Throws NoStoredUserError when no user is stored.
    void connect()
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

    void addListener(const std::shared_ptr<const Listener> &listener)
    {
        log().d(m_name + QStringLiteral(":addListener"));
        if (m_channel)
            m_channel->addListener(listener);
    }

    void removeListener(const std::shared_ptr<const Listener> &listener)
    {
        log().d(m_name + QStringLiteral(":removeListener"));
        if (m_channel)
            m_channel->removeListener(listener);
    }

    // Closes the channel; it keeps its listeners and the next connect() reopens it.
    QCoro::Task<> dispose()
    {
        log().d(m_name + QStringLiteral(":dispose"));
        if (m_channel)
            co_await m_channel->dispose();
    }

    // Drops the listeners and the channel (closing it in the background).
    void destroy()
    {
        log().d(m_name + QStringLiteral(":destroy"));
        if (!m_channel)
            return;
        m_channel->removeAllListeners();
        disposeAndDelete(std::move(m_channel));
    }

    Channel *channel() const { return m_channel.get(); }

protected:
    WssRepositoryBase(QString name, ChannelIdsProvider ids, StageValues stage, TimeSource time)
        : m_name(std::move(name)), m_ids(std::move(ids)), m_stage(std::move(stage)), m_time(time)
    {}

    // The id the channel is opened with; none: this user has no such channel.
    virtual std::optional<QString> channelId(const ChannelIds &ids) const = 0;

private:
    QString m_name;
    ChannelIdsProvider m_ids;
    StageValues m_stage;
    TimeSource m_time;
    std::unique_ptr<Channel> m_channel;
};

} // namespace merrow
