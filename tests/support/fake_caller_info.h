#pragma once

#include "support/fake_service.h"
#include "support/fake_sign_in.h"

#include <QString>

namespace merrow::test {

// The caller information and mini-CRM demo data of the fake service, for the test manager's
// projects (fake_sign_in.h).
struct FakeCallerInfo {
    // The web client the visitor analytics know (project 101); any other client id gets the
    // "no data" error 32404.
    QString knownClientId = QStringLiteral("1700000000.424242");
    // The caller the CRM knows, as the service keys it (digits only); shown by the demo as
    // +380 44 123 45 67. Any other number gets a reply without CRM data.
    QString knownCallerId = QStringLiteral("380441234567");
    // The mini-CRM token issued to project p is "crm-token-p".
    static QString tokenFor(long long projectId) { return QStringLiteral("crm-token-%1").arg(projectId); }

    // The analytics result for the known client at `nowSeconds` (Unix time): Kyiv, desktop Chrome
    // on Windows, three top pages, two visits (the latest with a page view and a call).
    FakeJson tessarInfoJson(qint64 nowSeconds) const;
    // The CRM caller data of the known caller: Iryna Petrivna Koval of Nordlicht GmbH with lead,
    // deal and contact links.
    FakeJson crmCallerJson() const;
    // The mini-CRM contacts of project 101 as the "hydra:member" list: three contacts.
    FakeJson clientsJson() const;
};

// Scripts, checking credentials like the service:
// - "getQelTessarinData" (the service serves it on "/qel-analytics/api_v2"): header "apikey" must be "kong-<project>"
//   (else HTTP 401); the known client of project 101 gets its analytics, any other the error
//   {"code": 32404, "message": "Data not found"}.
// - "getCallerDataFromCRM" (served on "/jyx-pi/api/start"): the known caller of project 101 gets its CRM
//   data, any other {"integrationIsActive": true, "crmDataIsPresent": false}.
// - POST "/mini-crm/api/login": {"id": "<userId>", "apitoken": "api-token-<project>"} gets
//   {"token": "crm-token-<project>"}; anything else HTTP 401 {"message": "Invalid credentials"}.
// - GET "/mini-crm/api/contacts": "Authorization: Bearer crm-token-<project>" with
//   "x-project-id: <project>" gets that project's first page (project 101: three contacts, others
//   none); anything else HTTP 401 {"message": "Expired JWT Token"}.
void scriptCallerInfo(FakeService &service, const FakeManager &manager = {}, const FakeCallerInfo &data = {});

} // namespace merrow::test
