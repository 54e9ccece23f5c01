#pragma once

#include "data_providers/wss_data_providers/messenger_chat_wss_data_provider.h"
#include "repositories/wss_repository_base.h"

namespace merrow {

// The application's messenger channel, opened with the stored manager's messenger id; a manager
// without one gets no channel (connect() opens nothing, listeners are dropped).
class MessengerChatWSSRepository final
    : public WssRepositoryBase<MessengerChatWSSDataProvider, MessengerChatWSSListener> {
public:
    MessengerChatWSSRepository(ChannelIdsProvider ids, StageValues stage, TimeSource time);

protected:
    std::optional<QString> channelId(const ChannelIds &ids) const override;
};

} // namespace merrow
