#pragma once

#include "data_providers/wss_data_providers/notification_wss_data_provider.h"
#include "repositories/wss_repository_base.h"

namespace merrow {

// The application's notification channel, opened with the stored user's account id.
class NotificationWSSRepository final : public WssRepositoryBase<NotificationWSSDataProvider, NotificationWSSListener> {
public:
    NotificationWSSRepository(ChannelIdsProvider ids, StageValues stage, TimeSource time);

protected:
    std::optional<QString> channelId(const ChannelIds &ids) const override;
};

} // namespace merrow
