#pragma once

#include "data_providers/api_data_providers/api_data_provider.h"
#include "models/call_history/call_history.h"

#include <qcoro/qcorotask.h>

#include <vector>

namespace merrow {

// The two server calls of the call history: the manager's own calls (GET "/calls/list") and the
// project's missed calls ("getDataForMissedCallsForQEL" on "/json-rpc/external"). Dates are taken
// from `env` (clock and time zone). The auth key travels in the own-calls query: no URL of that
// call is ever written to the log.
class CallHistoryDataProvider : public APIDataProvider {
public:
    CallHistoryDataProvider(std::unique_ptr<ApiClient> client, QString apiBaseUrl, DateEnv env);

    // Own calls since getDateFrom(periodInDays), newest first, at most `limit`. Fails with
    // MessageException (classified text) when the period or limit is not an integer, on transport
    // failures and on a reply that is not a list of calls.
    QCoro::Task<std::vector<MyCall>> getMyCallList(QString periodInDays, QString limit, QString extensionNumber,
                                                   QString authKey);
    // Missed calls of the last `periodInDays` calendar days (today included), newest first, at most
    // `limit`. Fails like getMyCallList; an error reply fails with the server's message.
    QCoro::Task<std::vector<MissedCall>> getMissedCallList(QString periodInDays, QString limit, long long projectId,
                                                           long long userId, QString authKey);

    // The query of the own-calls request, in the server's order; values not yet encoded.
    static std::vector<std::pair<QString, QString>> myCallsQuery(const QString &from, const QString &extensionNumber,
                                                                 const QString &authKey, int limit);

private:
    DateEnv m_env;
};

} // namespace merrow
