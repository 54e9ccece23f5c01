#pragma once

#include "models/channel_listeners.h"
#include "repositories/wss_repository_base.h"

namespace merrow {

class MessengerChatWSSDataProvider;

extern template class WssRepositoryBase<MessengerChatWSSDataProvider, MessengerChatWSSListener>;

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
