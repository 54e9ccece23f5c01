#pragma once

#include "core/app_urls.h"
#include "core/clock.h"
#include "core/subscription.h"
#include "repositories/channel_ids.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <memory>
#include <optional>

namespace merrow {

// What both channel repositories share: the channel is made on the first connect() from the ids of
// the user stored then and kept until destroy(); listeners go to the channel and are dropped when
// there is none. `Channel` is a WssListenerChannel of `Listener`; it is only declared here, so the
// controllers that listen see no data provider. The members are defined, for both channels, in
// wss_repository_base.cpp.
template <class Channel, class Listener>
class WssRepositoryBase {
public:
    virtual ~WssRepositoryBase();

    // Throws NoStoredUserError when no user is stored.
    void connect();
    // The listener hears the channel's events until its subscription is released; with no channel
    // now, it never hears anything.
    [[nodiscard]] Subscription addListener(Listener listener);
    // Closes the channel; it keeps its listeners and the next connect() reopens it.
    QCoro::Task<> dispose();
    // Drops the listeners and the channel (closing it in the background).
    void destroy();

    Channel *channel() const { return m_channel.get(); }

protected:
    WssRepositoryBase(QString name, ChannelIdsProvider ids, StageValues stage, TimeSource time);

    // The id the channel is opened with; none: this user has no such channel.
    virtual std::optional<QString> channelId(const ChannelIds &ids) const = 0;

private:
    QString m_name;
    ChannelIdsProvider m_ids;
    StageValues m_stage;
    TimeSource m_time;
    std::unique_ptr<Channel> m_channel;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace merrow
