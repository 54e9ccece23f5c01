#pragma once

#include "models/call_history/call_history.h"
#include "models/cache/callback_cache.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace merrow {

class CallHistoryDataProvider;
class SettingsDataProvider;
class UserDataProvider;

// The call history of the signed-in manager: own calls, then the project's missed calls, with the
// period and limit of the stored call-history settings; kept 5 s in a result cache.
class CallHistoryRepository {
public:
    CallHistoryRepository(UserDataProvider &users, SettingsDataProvider &settings,
                          std::unique_ptr<CallHistoryDataProvider> provider, TimeSource time);
    ~CallHistoryRepository();

    // Through the cache: a fresh value at once; an expired one at once while one background load
    // runs, whose result reaches `onDeferredDone` (tie it to its owner's lifetime).
    QCoro::Task<CallHistory> getCachedCallHistoryList(std::function<void(const CallHistory &)> onDeferredDone = {});
    // One load without the cache. Fails when no user or settings are stored, or when either
    // request fails (MessageException with the classified text); nothing of a half load is kept.
    QCoro::Task<CallHistory> getCallHistoryList();
    // Forgets the cached value and cancels a running load.
    void dispose();

private:
    UserDataProvider &m_users;
    SettingsDataProvider &m_settings;
    std::unique_ptr<CallHistoryDataProvider> m_provider;
    CallbackCache<CallHistory> m_cache;
};

} // namespace merrow
