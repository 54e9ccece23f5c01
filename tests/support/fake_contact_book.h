#pragma once

#include "support/fake_service.h"

#include <QString>

namespace merrow::test {

// The contact book of the test project (project 101 of fake_sign_in.h, auth key "kong-101"):
// its departments Sales and Support (ids "1011" and "1012", as the sign-in reply numbers them)
// and four employees, the test manager (extension "201") among them: online and offline, with
// and without departments, with every kind of contact, one with a non-ASCII name and no e-mail.
// The employees object's keys are not in sorted order, so a reader that sorts them is caught.
struct FakeContactBook {
    long long projectId = 101;
    QString authKey = QStringLiteral("kong-101");
    // The demo's colleague to call: when set, a fifth employee, online, whose extension is the demo
    // peer's SIP login.
    QString demoPeerExtension;

    // The "result" of "getProjectStaffList" and of "getDepartments".
    FakeJson employeesJson() const;
    FakeJson departmentsJson() const;
};

// Scripts "getProjectStaffList" and "getDepartments" on "/qel-api-v3" like the service: a wrong
// "auth-key" header gets an error reply; another project gets null (no one). `book` is copied.
void scriptContactBook(FakeService &service, const FakeContactBook &book = {});

} // namespace merrow::test
