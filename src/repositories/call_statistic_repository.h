#pragma once

#include <qcoro/qcorotask.h>

#include <memory>

namespace merrow {

class CallStatisticDataProvider;
class UserDataProvider;

// The call-statistic report: tells the service that this desktop client is in use by the stored
// user's SIP login.
class CallStatisticRepository {
public:
    CallStatisticRepository(std::unique_ptr<CallStatisticDataProvider> provider, UserDataProvider &users);
    ~CallStatisticRepository();

    // Whether the service accepted the report. Fails when no user is stored or the call fails
    // (MessageException with the classified text).
    QCoro::Task<bool> setQELCallStatisticRedis();

private:
    std::unique_ptr<CallStatisticDataProvider> m_provider;
    UserDataProvider &m_users;
};

} // namespace merrow
