#pragma once

#include "data_providers/api_data_providers/api_data_provider.h"
#include "models/contact_book/clients_data.h"
#include "models/mini_crm_access.h"
#include "models/user.h"
#include "models/helpers/date_helper.h"

#include <qcoro/qcorotask.h>

namespace merrow {

// The project's mini CRM: its login, which gives an access token, and the first page of its
// contacts. A header set on the client (the token, the project id) stays for every later request.
class MiniCrmAPIDataProvider : public APIDataProvider {
public:
    // `dateEnv`: the clock and time zone in which a new token's expiry is written.
    MiniCrmAPIDataProvider(std::unique_ptr<ApiClient> client, QString apiBaseUrl, DateEnv dateEnv);

    // POST "/mini-crm/api/login" {"id": user id, "apitoken": API token}: a new access whose expiry
    // is the local time now plus an hour. A reply with "message" (a refusal) or without a text
    // "token" fails with MessageException (the server's message, or the classified text); the
    // failure is logged at debug level.
    QCoro::Task<MiniCrmAccess> getAccess(QString userId, QString apiToken);

    // GET "/mini-crm/api/contacts?itemsPerPage=50&page=1" with "Authorization: Bearer <token>" and
    // "x-project-id" of `user`. Never fails: any failure (no access, transport, a reply with
    // "message", a reply that can't be read) is logged at error level and gives the page for no
    // data.
    QCoro::Task<ClientsData> getClientsList(User user);

    static constexpr int pageSize = 50;

    const DateEnv &dateEnv() const { return m_dateEnv; }

private:
    DateEnv m_dateEnv;
};

} // namespace merrow
