/*
 * Plays the account side of the sign-in for tests: it turns a manager's projects into the JSON
 * account list, checks login digests and installs the JSON-RPC handlers on a FakeService. A client
 * first fetches the list, then names one SIP login from it and gets the SIP password; both calls
 * pass the same credential check, and no session is kept between them. An uploaded settings
 * document lives in a string shared by two handlers, so it comes back in the next account list.
 */
#include "support/fake_sign_in.h"

#include "models/helpers/crypto_helper.h"

#include <memory>

namespace merrow::test {

namespace {

// A missing key and a value that is not a string both give an empty string, so callers handle them
// alike. A timestamp sent as a JSON number therefore counts as missing.
QString text(const FakeJson &object, const char *key)
{
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

// Builds one entry per project. The same settings text goes into each of them, and empty settings
// or an empty veskId become null instead of "".
FakeJson FakeManager::accountsJson(const QString &settings) const
{
    FakeJson list = FakeJson::array();
    for (const FakeProject &project : projects) {
        FakeJson departmentList = FakeJson::array();
        // Raised before each use, so project 7 gets departments 71, 72 and so on. Ids stay
        // distinct between neighbouring projects up to ten departments each: 71 to 80, then 81 for
        // project 8.
        long long departmentId = project.id * 10;
        for (const QString &name : project.departments)
            departmentList.push_back({{"id", ++departmentId}, {"name", name.toStdString()}});
        FakeJson logins = FakeJson::array();
        for (const QString &login : project.sipLogins)
            logins.push_back(login.toStdString());
        list.push_back(
            {{"id", project.id},
             {"kongAuthKey", "kong-" + std::to_string(project.id)},
             {"employeeFio", "Test Manager"},
             {"veskId", project.veskId.isEmpty() ? FakeJson(nullptr) : FakeJson(project.veskId.toStdString())},
             {"extensionNumber", "201"},
             {"staffId", project.id * 100 + 1},
             {"userId", 5001},
             {"server", "127.0.0.1"},
             {"registrationServer", "127.0.0.1"},
             {"host", project.host.toStdString()},
             {"departments", std::move(departmentList)},
             {"sipForQel", std::move(logins)},
             {"apiToken", "api-token-" + std::to_string(project.id)},
             {"crmIntegrationExists", false},
             {"settings", settings.isEmpty() ? FakeJson(nullptr) : FakeJson(settings.toStdString())}});
    }
    return list;
}

// Recomputes the digest from the known password and compares it with the one sent. The comparison
// is case-sensitive, so the client must use the same hex case as the helpers.
bool FakeManager::acceptsCredentials(const FakeJson &params) const
{
    if (!params.is_object() || !params.contains("data") || !params["data"].is_object())
        return false;
    const QString login = text(params["data"], "login");
    const QString digest = text(params["data"], "password");
    const qint64 timestamp = text(params, "timestamp").toLongLong();
    // A digest made with the sent second or the one after it passes: for "1700000000" both
    // 1700000000 and 1700000001 are tried.
    for (qint64 t : {timestamp, timestamp + 1}) {
        const QString ts = QString::number(t);
        // With the email as login, the inner hash covers the password alone.
        if (login == email && digest == sha256Hex(md5Hex(password) + ts))
            return true;
        // With the SIP account name, the inner hash is the MD5 of "name:realm:password", the form
        // SIP digest authentication uses, so the realm has to match too.
        if (login == sipAccountName
            && digest
                == sha256Hex(md5Hex(sipAccountName + QLatin1Char(':') + sipRealm + QLatin1Char(':') + password) + ts))
            return true;
    }
    return false;
}

// The handlers hold copies of the manager, so they outlive the caller's object but do not see
// later changes to it.
void scriptSignIn(FakeService &service, const FakeManager &manager)
{
    // The manager's settings document as uploaded last.
    auto cloud = std::make_shared<QString>();
    // Until something is uploaded the shared string is empty and the accounts carry null settings.
    service.onRpc(QStringLiteral("qelApplicationGetSips"), [manager, cloud](const FakeRequest &request) {
        if (!manager.acceptsCredentials(request.params()))
            return FakeReply::error(-32001, QStringLiteral("Incorrect login or password"));
        return FakeReply::result(manager.accountsJson(*cloud));
    });
    service.onRpc(QStringLiteral("qelApplicationAuthSips"), [manager](const FakeRequest &request) {
        const FakeJson params = request.params();
        if (!manager.acceptsCredentials(params))
            return FakeReply::error(-32001, QStringLiteral("Incorrect login or password"));
        const FakeJson sips = params.contains("sips") ? params["sips"] : FakeJson::array();
        // Just the first entry of "sips" counts. A missing list, an empty one or a first entry
        // that is not text gives an empty login, which ends in the "not found" error unless a
        // project lists an empty login.
        const QString sip = sips.is_array() && !sips.empty() && sips[0].is_string()
            ? QString::fromStdString(sips[0].get<std::string>())
            : QString();
        for (const FakeProject &project : manager.projects) {
            if (project.sipLogins.contains(sip)) {
                FakeJson result = FakeJson::array();
                // The result is an array holding one object, not the bare object.
                result.push_back(FakeJson{{"qelPassword", manager.sipPassword.toStdString()}});
                return FakeReply::result(std::move(result));
            }
        }
        return FakeReply::error(-32002, QStringLiteral("SIP account not found"));
    });
    service.onRpc(QStringLiteral("catchJyxSipStatus"), FakeReply::result(true));
    service.onRpc(QStringLiteral("setMerrowdeskCallStatisticsRedis"), FakeReply::result("OK"));
    service.onRpc(QStringLiteral("saveSettings"), [cloud](const FakeRequest &request) {
        const QString settings = text(request.params(), "settings");
        // Refused before the assignment, so an empty upload leaves the stored document as it was.
        if (settings.isEmpty())
            return FakeReply::error(-32602, QStringLiteral("No settings"));
        *cloud = settings;
        return FakeReply::result(true);
    });
    // A later onRpc() for the same method replaces this reply, so a test that wants another answer
    // must script it after scriptSignIn().
    service.onRpc(QStringLiteral("checkVersion"), FakeReply::result(false));
}

} // namespace merrow::test
