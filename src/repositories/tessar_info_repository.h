#pragma once

#include "models/caller_info/crm_call_data.h"
#include "models/caller_info/tessar_info.h"
#include "repositories/mini_crm_repository.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace merrow {

class TessarInfoAPIDataProvider;

// The caller information: the visitor analytics of a web client and the CRM data of a caller.
class TessarInfoRepository : public MiniCrmRepository {
public:
    TessarInfoRepository(UserDataProvider &users, SettingsDataProvider &settings,
                         std::unique_ptr<TessarInfoAPIDataProvider> tessarInfo,
                         std::unique_ptr<MiniCrmAPIDataProvider> miniCrm);
    ~TessarInfoRepository() override;

    // The analytics of `clientId` for the stored user's project over the stored Tessarin settings'
    // period and visit limit. Fails when no user or settings are stored, or the call fails.
    QCoro::Task<TessarInfo> getQELTessarInfo(QString clientId);

    // The CRM data of the caller `number`, after renewing the mini-CRM access when needed. A
    // failed renewal fails the call and nothing is sent.
    QCoro::Task<CRMCallData> getCallerDataFromCRM(QString number);

private:
    std::unique_ptr<TessarInfoAPIDataProvider> m_tessarInfo;
};

} // namespace merrow
