/*
 * Serves a demo call history whose rows are stored with an age in seconds instead of a date. The
 * date is worked out while a request is answered, so the rows keep their distance from the
 * present, or from a fixed `now`. Both handlers check the key first, then whose calls are asked
 * for, then the dates and the limit. Neither sorts: the newest-first order of the replies is the
 * order of the stored lists.
 */
#include "support/fake_call_history.h"

namespace merrow::test {

// Keep the rows in order of growing age. The list handler stops at its limit, so a recent call
// placed after older ones would be cut off first.
std::vector<FakeCall> FakeCallHistory::defaultMyCalls()
{
    // `clientName` is JSON and not a C string, so that a row can carry null as well as a text.
    const auto row = [](const char *clientId, const char *caller, const char *dst, const char *type,
                        const char *disposition, int billsec, FakeJson clientName) {
        return FakeJson{{"client_id", clientId},
                        {"caller", caller},
                        {"dst", dst},
                        {"disposition", disposition},
                        {"billsec", billsec},
                        {"call_type", type},
                        {"client_name", std::move(clientName)},
                        {"qndrv_contact_id", nullptr}};
    };
    // The last row is 9 * 86400 = 777600 s old, past the 604800 s of seven days, so a reply that
    // holds it shows that no such window was applied.
    return {
        {20 * 60, row("GA1.2.111.222", "201", "+380441234567", "out", "ANSWERED", 125, "Olena Kovalenko")},
        {2 * 3600, row("", "+14155550123", "201", "in", "ANSWERED", 48, "")},
        {26 * 3600, row("", "201", "202", "local", "ANSWERED", 30, nullptr)},
        {2 * 86400 + 3600, row("GA1.2.555.666", "+48221234567", "201", "transitin", "NO ANSWER", 0, "Marta Zielinska")},
        {4 * 86400, row("", "201", "+359888123456", "transitout", "BUSY", 0, "")},
        {9 * 86400, row("", "201", "+380441234567", "out", "ANSWERED", 61, "Olena Kovalenko")},
    };
}

std::vector<FakeCall> FakeCallHistory::defaultMissedCalls()
{
    // This row has no "client_name" key at all, while another below has the key with null. Code
    // that reads the rows must cope with both.
    FakeJson absentName{{"client_id", ""},   {"client", "+48601234567"},   {"dst", "201"},
                        {"call_type", "in"}, {"disposition", "NO ANSWER"}, {"scheme_name", "Sales line"}};
    return {
        {3600,
         {{"client_id", "GA1.2.333.444"},
          {"client", "+380671112233"},
          {"dst", "201"},
          {"call_type", "in"},
          {"disposition", "NO ANSWER"},
          {"scheme_name", "Sales line"},
          {"client_name", "Taras Melnyk"}}},
        {30 * 3600,
         {{"client_id", ""},
          {"client", "+14155550199"},
          {"dst", "202"},
          {"call_type", "in"},
          {"disposition", "BUSY"},
          {"scheme_name", "Support line"},
          {"client_name", nullptr}}},
        {3 * 86400, absentName},
        {10 * 86400,
         {{"client_id", ""},
          {"client", "+380501234567"},
          {"dst", "201"},
          {"call_type", "in"},
          {"disposition", "NO ANSWER"},
          {"scheme_name", "Sales line"},
          {"client_name", "Old Caller"}}},
    };
}

FakeJson FakeCallHistory::rowJson(const FakeCall &call) const
{
    // Copied field by field so that "calldate" is written right after "client_id". A row without
    // "client_id" gets no date, so each row must have that key, even when its client is unknown.
    FakeJson row = FakeJson::object();
    for (const auto &[key, value] : call.row.items()) {
        row[key] = value;
        if (key == "client_id")
            row["calldate"] = dateOf(call).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    }
    return row;
}

void scriptCallHistory(FakeService &service, const FakeCallHistory &history)
{
    service.onRest("GET", QStringLiteral("/calls/list"), [history](const FakeRequest &request) {
        if (request.queryValue(QStringLiteral("auth-key")) != history.authKey)
            return FakeReply::json(FakeJson{{"message", "Invalid authentication credentials"}}, 401);
        // Starts as an explicit array, so a reply without rows is an empty list and not null.
        // Asking for another extension ends here too: it is answered with success and no rows.
        FakeJson rows = FakeJson::array();
        if (request.queryValue(QStringLiteral("filters"))
            != QStringLiteral("employee_number=") + history.extensionNumber)
            return FakeReply::json(rows);
        // A missing or malformed "from" gives an invalid date, which switches the date filter off.
        const QDate from = QDate::fromString(request.queryValue(QStringLiteral("from")), QStringLiteral("yyyy-MM-dd"));
        bool limited = false;
        // Text that is no number leaves `limited` false, and the list is then not cut. A limit of
        // 0 gives no rows.
        const int limit = request.queryValue(QStringLiteral("limit")).toInt(&limited);
        for (const FakeCall &call : history.myCalls) {
            if (limited && static_cast<int>(rows.size()) >= limit)
                break;
            // Whole days are compared: a call made at 00:05 on the "from" day is included whatever
            // the time of the request.
            if (!from.isValid() || history.dateOf(call).date() >= from)
                rows.push_back(history.rowJson(call));
        }
        return FakeReply::json(rows);
    });
    service.onRpc(
        QStringLiteral("getDataForMissedCallsForQEL"),
        [history](const FakeRequest &request) {
            if (request.header("apikey") != history.authKey.toUtf8())
                return FakeReply::error(-32001, QStringLiteral("Invalid API key"));
            const FakeJson params = request.params();
            FakeJson rows = FakeJson::array();
            // This compares JSON with a number, so a project id sent as the text "101" does not
            // match and gets an empty list.
            if (params.value("projectId", FakeJson()) != history.projectId)
                return FakeReply::result(rows);
            const FakeJson date = params.value("date", FakeJson::array());
            const FakeJson limit = params.value("limit", FakeJson::array());
            // The type and size must be tested before the elements are read. A missing "date" has
            // become an empty array above and fails the size test.
            if (!date.is_array() || date.size() != 2 || !date[0].is_number_integer() || !date[1].is_number_integer())
                return FakeReply::error(-32602, QStringLiteral("Invalid params"));
            const qint64 from = date[0].get<qint64>();
            const qint64 to = date[1].get<qint64>();
            // The second number of "limit" is the count: [0, 2] gives the two newest calls within
            // the dates. A missing, malformed or negative limit falls back to the size of the
            // whole list, which cuts nothing.
            const std::size_t count =
                limit.is_array() && limit.size() == 2 && limit[1].is_number_integer() && limit[1].get<long long>() >= 0
                ? limit[1].get<std::size_t>()
                : history.missedCalls.size();
            for (const FakeCall &call : history.missedCalls) {
                const qint64 at = history.dateOf(call).toSecsSinceEpoch();
                if (rows.size() < count && at >= from && at <= to)
                    rows.push_back(history.rowJson(call));
            }
            return FakeReply::result(rows);
        },
        QStringLiteral("/json-rpc/external"));
}

} // namespace merrow::test
