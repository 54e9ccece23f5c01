/*
 * Turns a login and password into a digest, posts it to the API server and reads back either the
 * sorted accounts or one SIP password. Both calls follow the same path: make the timestamp and
 * digest, build the params, post, reject an error reply, then read "result". Failures of either
 * body are handed to signInFailure(), which decides the exception type the caller sees. The
 * provider shares only the realm and the clock between calls and keeps no sign-in state.
 */
#include "data_providers/api_data_providers/authentication_api_data_provider.h"

#include "core/app_version.h"
#include "models/helpers/crypto_helper.h"

#include <algorithm>

namespace merrow {

namespace {

// A refusal by the server (its own error reply or an unauthorised status), as opposed to a
// network failure: thrown as SignInRefused so callers can tell the two apart.
std::exception_ptr signInFailure(std::exception_ptr failure, const QString &message)
{
    const ApiErrorKind kind = ApiResponse::error(failure).exception->kind();
    // Only these two kinds become SignInRefused. Another kind, such as a transport failure, falls
    // through to a plain MessageException with the same message, so callers must catch
    // SignInRefused before its base class.
    if (kind == ApiErrorKind::errorResponse || kind == ApiErrorKind::unauthorizedRequest)
        return std::make_exception_ptr(SignInRefused(message));
    return std::make_exception_ptr(MessageException(message));
}

} // namespace

// The clock is held by reference, so it must outlive the provider.
AuthenticationAPIDataProvider::AuthenticationAPIDataProvider(std::unique_ptr<ApiClient> client, QString apiBaseUrl,
                                                             QString sipRealm, const Clock &clock)
    : APIDataProvider(std::move(client), std::move(apiBaseUrl)), m_sipRealm(std::move(sipRealm)), m_clock(clock)
{}

QString AuthenticationAPIDataProvider::passwordDigest(const QString &login, const QString &password) const
{
    if (login.contains(QLatin1Char('@')))
        return getPAEncodedPassword(password, m_clock);
    return getSIPEncodedPassword(login, password, m_sipRealm, m_clock);
}

void AuthenticationAPIDataProvider::sortAccounts(std::vector<Account> &accounts)
{
    std::stable_sort(accounts.begin(), accounts.end(), [](const Account &a, const Account &b) {
        const bool aHasSip = !a.sipForQel.isEmpty();
        const bool bHasSip = !b.sipForQel.isEmpty();
        if (aHasSip != bHasSip)
            return aHasSip;
        // Neither account has a SIP login here, so neither goes before the other; the stable sort
        // then leaves them as they came.
        if (!aHasSip)
            return false;
        // "Greater than" gives the descending order: hosts "a" and "b" with SIP logins and "z"
        // without end up as "b", "a", "z".
        return QString::compare(a.host, b.host, Qt::CaseSensitive) > 0;
    });
}

QCoro::Task<std::vector<Account>> AuthenticationAPIDataProvider::login(QString login, QString password)
{
    // The body captures copies because this function's own parameters are gone once it has
    // returned the task. The captured provider pointer is not a copy, so the provider must live
    // until the task ends.
    return call(QStringLiteral("AuthenticationAPIDataProvider:login"),
                [this, login, password]() -> QCoro::Task<std::vector<Account>> {
                    const QString timestamp = getTimestamp(m_clock);
                    const QString digest = passwordDigest(login, password);
                    const Json params{{"timestamp", toStd(timestamp)},
                                      {"loginType", "credentials"},
                                      {"data", {{"login", toStd(login)}, {"password", toStd(digest)}}},
                                      {"platform", toStd(buildPlatform())}};
                    const Json reply =
                        co_await client().post(url(QStringLiteral("/jyx")),
                                               ApiClient::rpcRequest(QStringLiteral("qelApplicationGetSips"), params));
                    // Checked before "result" is read, so that a refusal surfaces as the server's
                    // error and not as a missing field.
                    throwIfErrorReply(reply);
                    std::vector<Account> accounts;
                    for (const Json &item : json_read::listField(reply, "result"))
                        accounts.push_back(Account::fromJson(item));
                    sortAccounts(accounts);
                    co_return accounts;
                },
                {.thrown = signInFailure});
}

QCoro::Task<QString> AuthenticationAPIDataProvider::authSips(QString login, QString password, QStringList sips)
{
    return call(QStringLiteral("AuthenticationAPIDataProvider:authSips"),
                [this, login, password, sips]() -> QCoro::Task<QString> {
                    const QString timestamp = getTimestamp(m_clock);
                    const QString digest = passwordDigest(login, password);
                    Json sipList = Json::array();
                    for (const QString &sip : sips)
                        sipList.push_back(toStd(sip));
                    const Json params{{"timestamp", toStd(timestamp)},
                                      {"loginType", "credentials"},
                                      {"sips", std::move(sipList)},
                                      {"data", {{"login", toStd(login)}, {"password", toStd(digest)}}}};
                    const Json reply =
                        co_await client().post(url(QStringLiteral("/jyx")),
                                               ApiClient::rpcRequest(QStringLiteral("qelApplicationAuthSips"), params));
                    throwIfErrorReply(reply);
                    const Json &result = json_read::listField(reply, "result");
                    // front() on an empty list is undefined, so an empty list has to fail before
                    // the next step. Entries after the first are ignored.
                    if (result.empty())
                        throw ReplyShapeError("the reply lists no SIP password");
                    co_return json_read::text(json_read::object(result.front(), "result"), "qelPassword");
                },
                {.thrown = signInFailure});
}

} // namespace merrow
