#pragma once

#include "data_providers/api_data_providers/api_data_provider.h"
#include "models/caller_info/crm_call_data.h"
#include "models/caller_info/tessar_info.h"

#include <qcoro/qcorotask.h>

namespace merrow {

// The two caller-information calls: the visitor analytics of a web client ("getQelTessarinData" on
// "/qel-analytics/api_v2") and the CRM data of a caller ("getCallerDataFromCRM" on
// "/jyx-pi/api/start"), both JSON-RPC 2.0 with the request id "999". The "apikey" header of an
// analytics request stays on the client for every later request.
class TessarInfoAPIDataProvider : public APIDataProvider {
public:
    // `reportsUrl`: the reports site's address (ending in "/"), for the calls' client-card links.
    TessarInfoAPIDataProvider(std::unique_ptr<ApiClient> client, QString apiBaseUrl, QString reportsUrl);

    // The analytics of `clientId` in `projectId` (decimal text) over `periodInDays` with up to
    // `sessionsLimit` visits, sent with the header "apikey". An error reply with the code 32404
    // (no data) gives an empty record; any other error fails with MessageException carrying its
    // "message"; other failures with the classified text.
    QCoro::Task<TessarInfo> getQELTessarInfoData(QString projectId, QString clientId, QString periodInDays,
                                                 QString sessionsLimit, QString apiKey);

    // The CRM data of the caller `number`: sent unchanged when it holds a letter (a SIP user
    // name), else as its digits (those between the first two "*" when it has one). An error reply
    // fails with MessageException carrying its "message".
    QCoro::Task<CRMCallData> getCallerDataFromCRM(QString projectId, QString number);

    // The code of the analytics error that means "no data".
    static constexpr int noDataCode = 32404;

private:
    QString m_reportsUrl;
};

} // namespace merrow
