#pragma once

#include "support/fake_service.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace merrow::test {

// One call of the demo call history, dated relative to `FakeCallHistory::now`.
struct FakeCall {
    qint64 secondsAgo = 0;
    FakeJson row; // every field of the reply's row but "calldate"
};

// The call history the fake service knows for the test manager (project 101, extension "201",
// auth key "kong-101", user 5001 of fake_sign_in.h). `now` dates the calls ("calldate" is written
// as local "yyyy-MM-dd HH:mm:ss"); without it, the time of each request.
struct FakeCallHistory {
    std::optional<QDateTime> now;
    long long projectId = 101;
    long long userId = 5001;
    QString extensionNumber = QStringLiteral("201");
    QString authKey = QStringLiteral("kong-101");
    // Newest first: answered and unanswered calls in both directions, an internal call, a row whose
    // "client_name" is null, and one call older than the default 7-day window.
    std::vector<FakeCall> myCalls = defaultMyCalls();
    // Newest first, three in the window and one older; names present, null and absent.
    std::vector<FakeCall> missedCalls = defaultMissedCalls();

    static std::vector<FakeCall> defaultMyCalls();
    static std::vector<FakeCall> defaultMissedCalls();
    // The row as the server sends it.
    FakeJson rowJson(const FakeCall &call) const;
    QDateTime dateOf(const FakeCall &call) const
    {
        return now.value_or(QDateTime::currentDateTime()).addSecs(-call.secondsAgo);
    }
};

// Scripts GET "/calls/list" and "getDataForMissedCallsForQEL" on "/json-rpc/external" like the
// service: a wrong key is refused (status 401 for the list, an error reply for the missed calls);
// the rows are the extension's own calls since "from" / the project's missed calls within "date",
// newest first, cut to the limit. `history` is copied.
void scriptCallHistory(FakeService &service, const FakeCallHistory &history = {});

} // namespace merrow::test
