#pragma once

#include "api/api_exception.h"
#include "data_providers/api_data_providers/api_data_provider.h"
#include "models/account.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

#include <vector>

namespace merrow {

class Clock;

// The server refused the sign-in: its own error reply or an unauthorised status. The credentials
// are wrong or no longer valid (unlike a network failure, which says nothing about them).
class SignInRefused : public MessageException {
public:
    using MessageException::MessageException;
};

// The two server calls of a sign-in on the API server's "/jyx": the manager's accounts with their
// SIP logins ("qelApplicationGetSips"), and the SIP password of a chosen SIP login
// ("qelApplicationAuthSips"). The password travels only as a digest made right before each request.
// Request bodies are never written to the log.
class AuthenticationAPIDataProvider : public APIDataProvider {
public:
    // `sipRealm`: the realm of the SIP digest (a stage setting); `clock`: the time of the digests.
    AuthenticationAPIDataProvider(std::unique_ptr<ApiClient> client, QString apiBaseUrl, QString sipRealm,
                                  const Clock &clock);

    // The accounts of the login, ordered by sortAccounts(). Fails with SignInRefused (the server's
    // message, untranslated) when the server refuses, otherwise with MessageException carrying the
    // classified text.
    QCoro::Task<std::vector<Account>> login(QString login, QString password);
    // The SIP password of the first of `sips` (the login controller passes one). Fails like login().
    QCoro::Task<QString> authSips(QString login, QString password, QStringList sips);

    // Accounts that list SIP logins first, by host in descending order (text order of UTF-16 code
    // units); then the accounts without SIP logins. Equal keys keep the server's order.
    static void sortAccounts(std::vector<Account> &accounts);

private:
    // "password": the digest of the password alone for an e-mail login, else the SIP digest.
    QString passwordDigest(const QString &login, const QString &password) const;

    QString m_sipRealm;
    const Clock &m_clock;
};

} // namespace merrow
