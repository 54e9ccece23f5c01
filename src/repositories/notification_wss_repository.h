#pragma once

#include "models/channel_listeners.h"
#include "repositories/wss_repository_base.h"

namespace merrow {

class NotificationWSSDataProvider;

extern template class WssRepositoryBase<NotificationWSSDataProvider, NotificationWSSListener>;

// The application's notification channel, opened with the stored user's account id.
class NotificationWSSRepository final : public WssRepositoryBase<NotificationWSSDataProvider, NotificationWSSListener> {
public:
    NotificationWSSRepository(ChannelIdsProvider ids, StageValues stage, TimeSource time);

protected:
    std::optional<QString> channelId(const ChannelIds &ids) const override;
};

} // namespace merrow
