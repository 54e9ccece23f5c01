#include "data_providers/api_data_providers/mini_crm_api_data_provider.h"

#include "api/api_exception.h"
#include "models/helpers/transformer_helper.h"

namespace merrow {

namespace {

// A reply with "message" is the mini CRM's refusal.
void throwIfRefused(const Json &reply)
{
    if (reply.is_object() && reply.contains("message"))
        throw ErrorResponse(json_read::text(reply, "message"));
}

// The "page" query value of a hydra link as a number.
long long pageOf(const QString &link)
{
    bool ok = false;
    const long long page = TransformerHelper::getQueryParameterFromUri(link).toLongLong(&ok);
    if (!ok)
        throw ReplyShapeError("a page link of the contacts list names no page");
    return page;
}

ClientsData readClientsPage(const Json &reply)
{
    json_read::object(reply, "contacts");
    ClientsData data;
    data.totalItems = json_read::optionalInteger(reply, "hydra:totalItems").value_or(0);
    const Json &members = json_read::listField(reply, "hydra:member");
    if (members.size() == static_cast<std::size_t>(MiniCrmAPIDataProvider::pageSize)) {
        const Json &view = json_read::objectField(reply, "hydra:view");
        data.page = pageOf(json_read::text(view, "@id"));
        // The last page, when full, has no next link: no page after it.
        const std::optional<QString> next = json_read::optionalText(view, "hydra:next");
        data.nextPage = next ? pageOf(*next) : data.page;
    }
    for (const Json &member : members)
        data.clients.push_back(Client::fromJson(member));
    return data;
}

} // namespace

MiniCrmAPIDataProvider::MiniCrmAPIDataProvider(std::unique_ptr<ApiClient> client, QString apiBaseUrl, DateEnv dateEnv)
    : APIDataProvider(std::move(client), std::move(apiBaseUrl)), m_dateEnv(std::move(dateEnv))
{}

QCoro::Task<MiniCrmAccess> MiniCrmAPIDataProvider::getAccess(QString userId, QString apiToken)
{
    return call(QStringLiteral("MiniCrmAPIDataProvider:getAccess"),
                [this, userId, apiToken]() -> QCoro::Task<MiniCrmAccess> {
                    const Json body{{"id", toStd(userId)}, {"apitoken", toStd(apiToken)}};
                    const Json reply = co_await client().post(url(QStringLiteral("/mini-crm/api/login")), body);
                    throwIfRefused(reply);
                    co_return MiniCrmAccess::issued(json_read::text(reply, "token"), m_dateEnv.now());
                },
                {.level = LogLevel::debug});
}

QCoro::Task<ClientsData> MiniCrmAPIDataProvider::getClientsList(User user)
{
    // Made before the co_await: g++ 12 destroys a lambda inside a co_await expression at the wrong
    // address.
    QCoro::Task<ClientsData> page =
        call(QStringLiteral("MiniCrmAPIDataProvider:getClientsList"), [this, user]() -> QCoro::Task<ClientsData> {
            if (!user.miniCrmAccess)
                throw std::runtime_error("the user has no mini-CRM access");
            client().setHeaders(
                {{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + user.miniCrmAccess->token},
                 {QStringLiteral("x-project-id"), QString::number(user.id)}});
            const Json reply = co_await client().get(
                url(QStringLiteral("/mini-crm/api/contacts?itemsPerPage=%1&page=1").arg(pageSize)));
            throwIfRefused(reply);
            co_return readClientsPage(reply);
        });
    try {
        co_return co_await std::move(page);
    } catch (const MessageException &) {
        // Logged by call(); the page for no data instead.
    }
    co_return ClientsData{};
}

} // namespace merrow
