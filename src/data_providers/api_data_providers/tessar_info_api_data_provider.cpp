#include "data_providers/api_data_providers/tessar_info_api_data_provider.h"

#include "api/api_exception.h"
#include "models/helpers/check_helper.h"
#include "models/helpers/transformer_helper.h"

namespace merrow {

namespace {

const char *const requestId = "999";

bool isNoDataError(const Json &reply)
{
    auto error = reply.find("error");
    if (error == reply.end() || !error->is_object())
        return false;
    auto code = error->find("code");
    return code != error->end() && code->is_number_integer()
        && code->get<long long>() == TessarInfoAPIDataProvider::noDataCode;
}

} // namespace

TessarInfoAPIDataProvider::TessarInfoAPIDataProvider(std::unique_ptr<ApiClient> client, QString apiBaseUrl,
                                                     QString reportsUrl)
    : APIDataProvider(std::move(client), std::move(apiBaseUrl)), m_reportsUrl(std::move(reportsUrl))
{}

QCoro::Task<TessarInfo> TessarInfoAPIDataProvider::getQELTessarInfoData(QString projectId, QString clientId,
                                                                        QString periodInDays, QString sessionsLimit,
                                                                        QString apiKey)
{
    return call(QStringLiteral("TessarInfoAPIDataProvider:getQELTessarInfoData"),
                [this, projectId, clientId, periodInDays, sessionsLimit, apiKey]() -> QCoro::Task<TessarInfo> {
                    client().setHeaders({{QStringLiteral("apikey"), apiKey}});
                    const Json params{{"projectId", toStd(projectId)},
                                      {"clientId", toStd(clientId)},
                                      {"periodInDays", toStd(periodInDays)},
                                      {"allSessionsLimit", toStd(sessionsLimit)},
                                      {"allSessionsOffset", 0}};
                    const Json reply = co_await client().post(
                        url(QStringLiteral("/qel-analytics/api_v2")),
                        ApiClient::rpc2Request(QStringLiteral("getQelTessarinData"), params, requestId));
                    const ReportLinkContext context{m_reportsUrl, projectId, clientId};
                    if (isNoDataError(reply))
                        co_return TessarInfo::fromJson(Json::object(), context);
                    throwIfErrorReply(reply);
                    co_return TessarInfo::fromJson(json_read::objectField(reply, "result"), context);
                });
}

QCoro::Task<CRMCallData> TessarInfoAPIDataProvider::getCallerDataFromCRM(QString projectId, QString number)
{
    return call(QStringLiteral("TessarInfoAPIDataProvider:getCallerDataFromCRM"),
                [this, projectId, number]() -> QCoro::Task<CRMCallData> {
                    const QString callerId =
                        checkIsName(number) ? number : TransformerHelper::clearedPhoneNumber(number);
                    const Json params{{"projectId", toStd(projectId)},
                                      {"callerId", toStd(callerId)},
                                      {"leadId", nullptr},
                                      {"contactId", nullptr}};
                    const Json reply = co_await client().post(
                        url(QStringLiteral("/jyx-pi/api/start")),
                        ApiClient::rpc2Request(QStringLiteral("getCallerDataFromCRM"), params, requestId));
                    throwIfErrorReply(reply);
                    co_return CRMCallData::fromJson(json_read::objectField(reply, "result"));
                });
}

} // namespace merrow
