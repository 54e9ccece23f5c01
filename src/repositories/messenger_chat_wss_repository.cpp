/*
 * Supplies the shared channel base with a name and with the id the channel is opened with.
 */
#include "repositories/messenger_chat_wss_repository.h"

namespace merrow {

MessengerChatWSSRepository::MessengerChatWSSRepository(ChannelIdsProvider ids, StageValues stage, TimeSource time)
    : WssRepositoryBase(QStringLiteral("MessengerChatWSSRepository"), std::move(ids), std::move(stage), time)
{}

std::optional<QString> MessengerChatWSSRepository::channelId(const ChannelIds &ids) const
{
    // An empty id counts as none: "" and a missing value both give nullopt, while "57" gives "57".
    if (!ids.veskId || ids.veskId->isEmpty())
        return std::nullopt;
    return ids.veskId;
}

} // namespace merrow
