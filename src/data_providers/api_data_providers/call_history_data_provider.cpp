/*
 * Fetches two kinds of calls and turns the rows into models. Both calls first convert the period
 * and limit texts, then derive dates from the shared DateEnv, send the request and convert the
 * rows in the order received. They differ in transport: own calls use a GET with the key in the
 * query and expect a bare array, while missed calls use a JSON-RPC post with the key in a header
 * and expect the list under "result".
 */
#include "data_providers/api_data_providers/call_history_data_provider.h"

#include "models/helpers/transformer_helper.h"

#include <QRegularExpression>

#include <stdexcept>

namespace merrow {

namespace {

// The settings keep the period and the limit as texts; a text that is not a whole number is
// refused before anything is sent.
int wholeNumber(const QString &text, const char *what)
{
    // Static, so the pattern is compiled once. It admits an optional sign and ASCII digits: "30"
    // passes, while an empty text and "7.5" do not.
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    bool ok = false;
    // toInt() adds the range check that the pattern lacks: "3000000000" matches but does not fit
    // an int, so ok becomes false. When the pattern fails, toInt() is not called and ok stays
    // false.
    const int value = digits.match(text).hasMatch() ? text.toInt(&ok) : 0;
    if (!ok)
        throw std::invalid_argument(std::string("the call history's ") + what + " is not a whole number");
    // A signed text is accepted, so "-5" comes back as -5 and the result can be negative.
    return value;
}

} // namespace

CallHistoryDataProvider::CallHistoryDataProvider(std::unique_ptr<ApiClient> client, QString apiBaseUrl, DateEnv env)
    : APIDataProvider(std::move(client), std::move(apiBaseUrl)), m_env(std::move(env))
{}

std::vector<std::pair<QString, QString>> CallHistoryDataProvider::myCallsQuery(const QString &from,
                                                                               const QString &extensionNumber,
                                                                               const QString &authKey, int limit)
{
    // Extension "204" gives the filter value "employee_number=204". That value contains an equals
    // sign of its own, so it must be encoded as a whole when the URL is built.
    return {
        {QStringLiteral("from"), from},
        {QStringLiteral("filters"), QStringLiteral("employee_number=") + extensionNumber},
        {QStringLiteral("auth-key"), authKey},
        {QStringLiteral("fields"),
         QStringLiteral("client_id,calldate,caller,dst,disposition,billsec,call_type,client_name,qndrv_contact_id")},
        {QStringLiteral("limit"), QString::number(limit)},
        {QStringLiteral("order"), QStringLiteral("calldate desc")}};
}

QCoro::Task<std::vector<MyCall>> CallHistoryDataProvider::getMyCallList(QString periodInDays, QString limit,
                                                                        QString extensionNumber, QString authKey)
{
    return call(QStringLiteral("CallHistoryDataProvider:getMyCallList"),
                [this, periodInDays, limit, extensionNumber, authKey]() -> QCoro::Task<std::vector<MyCall>> {
                    // Converted inside the body passed to call(), so a bad text fails through the
                    // same route as a failed request. The period is checked first and is the one
                    // reported when both are wrong.
                    const int days = wholeNumber(periodInDays, "period");
                    const int count = wholeNumber(limit, "limit");
                    const QString from = getDateFrom(days, m_env);
                    const Json reply = co_await client().get(ApiClient::withQuery(
                        url(QStringLiteral("/calls/list")), myCallsQuery(from, extensionNumber, authKey, count)));
                    // This reply has no envelope around the rows, so there is no "result" to look
                    // up. An object, an error object included, is refused here as the wrong type.
                    if (!reply.is_array())
                        throw JsonReadError(JsonReadError::Kind::wrongType, "calls");
                    std::vector<MyCall> calls;
                    calls.reserve(reply.size());
                    for (const Json &row : reply)
                        calls.push_back(MyCall::fromJson(row));
                    co_return calls;
                });
}

QCoro::Task<std::vector<MissedCall>> CallHistoryDataProvider::getMissedCallList(QString periodInDays, QString limit,
                                                                                long long projectId, long long userId,
                                                                                QString authKey)
{
    return call(QStringLiteral("CallHistoryDataProvider:getMissedCallList"),
                [this, periodInDays, limit, projectId, userId, authKey]() -> QCoro::Task<std::vector<MissedCall>> {
                    const int days = wholeNumber(periodInDays, "period");
                    const int count = wholeNumber(limit, "limit");
                    // The key goes into the client's headers and not into the params, so it must
                    // be set before the post below.
                    client().setHeaders({{QStringLiteral("apikey"), authKey}});
                    const std::array<std::int64_t, 2> window = TransformerHelper::getDateFromTo(days, m_env);
                    // The window's two values are sent as a pair in "date". The limit is a pair as
                    // well: "50" is sent as [0, 50].
                    const Json params{{"projectId", projectId},
                                      {"userId", userId},
                                      {"date", Json::array({window[0], window[1]})},
                                      {"orderBy", {{"column", "calldate"}, {"direction", "DESC"}}},
                                      {"limit", Json::array({0, count})}};
                    const Json reply = co_await client().post(
                        url(QStringLiteral("/json-rpc/external")),
                        ApiClient::rpc2Request(QStringLiteral("getDataForMissedCallsForQEL"), params, 1));
                    // Has to come before the list is read, or the server's message would be lost
                    // behind a missing "result". An empty list is no failure and gives an empty
                    // vector.
                    throwIfErrorReply(reply);
                    std::vector<MissedCall> calls;
                    for (const Json &row : json_read::listField(reply, "result"))
                        calls.push_back(MissedCall::fromJson(row));
                    co_return calls;
                });
}

} // namespace merrow
