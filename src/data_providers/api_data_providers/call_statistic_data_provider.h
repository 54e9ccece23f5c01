#pragma once

#include "data_providers/api_data_providers/api_data_provider.h"

#include <qcoro/qcorotask.h>

namespace merrow {

// Tells the service that this desktop client is in use by a SIP login
// ("setMerrowdeskCallStatisticsRedis" on "/jyx").
class CallStatisticDataProvider : public APIDataProvider {
public:
    using APIDataProvider::APIDataProvider;

    // True only when the server's "result" is the text "OK"; an error reply gives false. A transport
    // failure or a reply that is not a JSON object fails with MessageException (classified text).
    QCoro::Task<bool> setQELCallStatisticRedis(QString sip, QString projectId);
};

} // namespace merrow
