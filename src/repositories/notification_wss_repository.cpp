/*
 * Plugs the notification listener into the shared channel base; its own part is choosing the
 * account id as the channel's id.
 */
#include "repositories/notification_wss_repository.h"

namespace merrow {

NotificationWSSRepository::NotificationWSSRepository(ChannelIdsProvider ids, StageValues stage, TimeSource time)
    : WssRepositoryBase(QStringLiteral("NotificationWSSRepository"), std::move(ids), std::move(stage), time)
{}

std::optional<QString> NotificationWSSRepository::channelId(const ChannelIds &ids) const
{
    return ids.accountId;
}

} // namespace merrow
