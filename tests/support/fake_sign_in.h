#pragma once

#include "support/fake_service.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace merrow::test {

// One project of the test manager as the sign-in reply lists it.
struct FakeProject {
    long long id = 0;
    QString host;
    QStringList sipLogins;
    QStringList departments;
    QString veskId; // the manager's messenger id in this project; empty: no messenger access
};

// The test manager the fake service knows. The defaults are the documented test account of
// merrow-fake-service: e-mail "manager@example.com" (or the SIP account name "manager01"),
// password "merrow-test-1"; every SIP login's SIP password is "sip-secret-1".
struct FakeManager {
    QString email = QStringLiteral("manager@example.com");
    QString sipAccountName = QStringLiteral("manager01");
    QString password = QStringLiteral("merrow-test-1");
    QString sipPassword = QStringLiteral("sip-secret-1");
    // The realm of the SIP digest (the stage's sipRealm).
    QString sipRealm = QStringLiteral("sip.quendrova.com");
    std::vector<FakeProject> projects = {
        {101,
         QStringLiteral("alpha.example.com"),
         {QStringLiteral("101-201"), QStringLiteral("101-202")},
         {QStringLiteral("Sales"), QStringLiteral("Support")},
         QStringLiteral("vesk-101")},
        {102, QStringLiteral("beta.example.com"), {QStringLiteral("102-301")}, {}},
        {103, QStringLiteral("gamma.example.com"), {}, {QStringLiteral("Archive")}},
    };

    // The sign-in reply's account list: every project as an `Account` JSON object, each with the
    // settings document `settings` (base64; none when empty).
    FakeJson accountsJson(const QString &settings = {}) const;
    // Whether `params` carry this manager's login and a digest of the password made at their
    // "timestamp" (or the second after it).
    bool acceptsCredentials(const FakeJson &params) const;
};

// Scripts the sign-in methods for `manager` ("qelApplicationGetSips", "qelApplicationAuthSips"),
// checking the login and the password digest like the real service and refusing with
// "Incorrect login or password" otherwise; and the reports of a signed-in client
// ("catchJyxSipStatus" -> true, "setMerrowdeskCallStatisticsRedis" -> "OK", "saveSettings" -> true,
// "checkVersion" -> false). The settings document uploaded last is the one the next sign-in hands
// out with every account, as the service keeps it for the manager. `manager` is copied.
void scriptSignIn(FakeService &service, const FakeManager &manager = {});

} // namespace merrow::test
