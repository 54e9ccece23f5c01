#pragma once

#include "data_providers/api_data_providers/api_data_provider.h"

#include <qcoro/qcorotask.h>

namespace merrow {

// Reports the availability of the manager's SIP login to the work-distribution service
// ("catchJyxSipStatus" on "/jyx").
class JYXAPIDataProvider : public APIDataProvider {
public:
    using APIDataProvider::APIDataProvider;

    // The server's boolean "result". A reply without a boolean "result" (an error reply among
    // them) fails with MessageException carrying the classified text.
    QCoro::Task<bool> setJyxSipStatus(QString projectId, QString sip, bool isOnline);
};

} // namespace merrow
