/*
 * Builds the request body shared by the contact-book calls and uses it to fetch departments. The
 * key goes into a header and the project and SIP login into the body; the reply is then checked
 * for an error before its list is converted.
 */
#include "data_providers/api_data_providers/departments_data_provider.h"

namespace merrow {

Json DepartmentsDataProvider::staffRequest(const QString &method, long long projectId, const QString &sip)
{
    Json body = Json::object();
    body["jsonrpc"] = "2.0";
    // The id is sent as text, not as a number.
    body["id"] = "555";
    body["method"] = toStd(method);
    body["params"] = Json{{"projectId", projectId}, {"sip", toStd(sip)}};
    return body;
}

QCoro::Task<std::vector<contact_book::Department>>
DepartmentsDataProvider::getDepartmentsList(long long projectId, QString sip, QString authKey)
{
    return call(QStringLiteral("DepartmentsDataProvider:getDepartmentsList"),
                [this, projectId, sip, authKey]() -> QCoro::Task<std::vector<contact_book::Department>> {
                    // Set before the post, since the body does not carry the key.
                    client().setHeaders({{QStringLiteral("auth-key"), authKey}});
                    const Json body = staffRequest(QStringLiteral("getDepartments"), projectId, sip);
                    const Json reply = co_await client().post(url(QStringLiteral("/qel-api-v3")), body);
                    throwIfErrorReply(reply);
                    // Looked up on its own first, so that a missing "result" fails while an
                    // explicit null passes on as an empty list of departments.
                    const Json &result = json_read::field(reply, "result");
                    std::vector<contact_book::Department> departments;
                    if (!result.is_null()) {
                        for (const Json &department : json_read::listField(reply, "result"))
                            departments.push_back(contact_book::Department::fromJson(department));
                    }
                    co_return departments;
                });
}

} // namespace merrow
