/*
 * Turns one analytics reply into nested records: TessarInfo::fromJson reads the visitor's totals
 * and lists, Session::fromJson one visit, and SessionData::fromJson one event of it. The link
 * context is passed by reference down these three levels and is used only for an event that has a
 * "callId". Reading stops with an exception at the first unacceptable value, so a caller gets a
 * complete record or none. The other methods query a finished record and change nothing.
 */
#include "models/caller_info/tessar_info.h"

#include "core/clock.h"
#include "models/helpers/transformer_helper.h"

#include <QUrl>

#include <cmath>

namespace merrow {

namespace {

// Merges a missing key, a null and an empty text into one value, so code that uses the record
// can't tell them apart.
QString textOr(const Json &json, const char *key)
{
    return json_read::optionalText(json, key).value_or(QString());
}

// The caller picks the fallback: -1 marks an absent duration or time, where 0 could be a real
// value, while the counts of TessarInfo use 0.
std::int64_t integerOr(const Json &json, const char *key, std::int64_t fallback)
{
    return json_read::optionalInteger(json, key).value_or(fallback);
}

// A list that may be missing or null (read as empty), each element an object.
template <class Read>
auto listOf(const Json &json, const char *key, Read read) -> std::vector<decltype(read(json))>
{
    // The element type follows from what `read` returns, so one helper serves both page views and
    // visits.
    std::vector<decltype(read(json))> out;
    const Json *list = json_read::optionalField(json, key, &Json::is_array);
    if (!list)
        return out;
    // An element that isn't an object throws out of the loop, so a partly filled list is never
    // returned.
    for (const Json &item : *list)
        out.push_back(read(json_read::object(item, key)));
    return out;
}

QString encoded(const QString &value)
{
    // Percent-encoding yields ASCII only, so the Latin-1 conversion loses nothing: "a&b/c" becomes
    // "a%26b%2Fc".
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

bool SessionData::operator==(const SessionData &other) const
{
    // Title, time and report link take no part, so events that differ only in these are equal. The
    // defaulted comparisons of Session and TessarInfo inherit this through their lists.
    return callee == other.callee && caller == other.caller && date == other.date && duration == other.duration
        && status == other.status && type == other.type && path == other.path;
}

SessionData SessionData::fromJson(const Json &json, const ReportLinkContext &context)
{
    json_read::object(json, "SessionData");
    SessionData data;
    data.callee = textOr(json, "callee");
    data.caller = textOr(json, "caller");
    data.date = json_read::integer(json, "date");
    data.duration = integerOr(json, "duration", -1);
    data.status = textOr(json, "status");
    data.title = textOr(json, "title");
    data.time = integerOr(json, "time", -1);
    data.type = json_read::text(json, "type");
    data.path = textOr(json, "path");
    // Only an absent key leaves the link empty. A "callId" that is present but null still enters
    // the branch, where it must be a text, and so fails the whole reading.
    if (json.contains("callId")) {
        // The ids come from the server: encoded, so none of them can add a parameter or a path.
        const QString callId = encoded(json_read::text(json, "callId"));
        // The call id goes in twice. With project "7", call "a&b" and client "c1", the part after
        // reportsUrl is call_log/7/client-card?uniqueId=a%26b&linkedId=a%26b&clientId=c1.
        // reportsUrl itself is used unencoded and must bring its own final "/".
        data.reportLink = context.reportsUrl + QStringLiteral("call_log/") + encoded(context.projectId)
            + QStringLiteral("/client-card?uniqueId=") + callId + QStringLiteral("&linkedId=") + callId
            + QStringLiteral("&clientId=") + encoded(context.clientId);
    }
    return data;
}

QString SessionData::whenSessionStarted(const Clock &clock) const
{
    const double nowSeconds = static_cast<double>(clock.now().toMSecsSinceEpoch()) / 1000.0;
    // Rounds to the nearest second: now 1000.6 and date 990 give 10.6, hence 11. A date ahead of
    // the clock gives a negative number, which is passed on as it is.
    const auto seconds = static_cast<std::int64_t>(std::llround(nowSeconds - static_cast<double>(date)));
    return TransformerHelper::durationToApproximatelyWordTransformer(seconds);
}

SummarySession SummarySession::fromJson(const Json &json)
{
    json_read::object(json, "summarySession");
    SummarySession summary;
    summary.browser = textOr(json, "browser");
    summary.dateOfSession = json_read::integer(json, "dateOfSession");
    summary.device = textOr(json, "device");
    summary.geostation = json_read::text(json, "geostation");
    summary.operatingSystem = textOr(json, "operatingSystem");
    summary.city = textOr(json, "city");
    summary.countryIso = textOr(json, "countryIso");
    return summary;
}

UTMSession UTMSession::fromJson(const Json &json)
{
    json_read::object(json, "utmSession");
    // Fields are filled by position, in the order the struct declares them. All six are texts, so
    // reordering the declaration would swap tags without a compile error.
    return UTMSession{json_read::text(json, "campaign"), json_read::text(json, "content"),
                      json_read::text(json, "medium"),   json_read::text(json, "referral"),
                      json_read::text(json, "source"),   json_read::text(json, "term")};
}

Session Session::fromJson(const Json &json, const ReportLinkContext &context)
{
    json_read::object(json, "allSessions");
    Session session;
    // Events keep the order of the reply, which is what makes "first" meaningful in
    // getSessionDataByType.
    for (const Json &item : json_read::listField(json, "sessionData"))
        session.sessionData.push_back(SessionData::fromJson(json_read::object(item, "sessionData"), context));
    session.summarySession = SummarySession::fromJson(json_read::objectField(json, "summarySession"));
    session.utmSession = UTMSession::fromJson(json_read::objectField(json, "utmSession"));
    return session;
}

std::optional<SessionData> Session::getSessionDataByType() const
{
    // The match is exact and case-sensitive. The event is returned as a copy, so it stays valid
    // after the visit is gone; a visit made only of calls gives none.
    for (const SessionData &data : sessionData) {
        if (data.type == QLatin1String("pageview"))
            return data;
    }
    return std::nullopt;
}

PageView PageView::fromJson(const Json &json)
{
    json_read::object(json, "topPageviews");
    // Filled by position too: count, lastIner and time are all integers, so exchanging two of them
    // would still compile.
    return PageView{json_read::integer(json, "count"), json_read::integer(json, "lastIner"),
                    json_read::text(json, "path"), json_read::integer(json, "time"), json_read::text(json, "title")};
}

TessarInfo TessarInfo::fromJson(const Json &json, const ReportLinkContext &context)
{
    json_read::object(json, "TessarInfo");
    TessarInfo info;
    info.device = textOr(json, "device");
    info.browser = textOr(json, "browser");
    info.city = textOr(json, "city");
    info.countryIso = textOr(json, "countryIso");
    info.source = textOr(json, "source");
    info.medium = textOr(json, "medium");
    info.campaign = textOr(json, "campaign");
    info.content = textOr(json, "content");
    info.term = textOr(json, "term");
    info.operatingSystem = textOr(json, "operatingSystem");
    // Counts fall back to 0, not -1, so a missing count equals a real zero and isEmptyData treats
    // both as no data.
    info.countOfPagesViews = integerOr(json, "countOfPagesViews", 0);
    info.totalCalls = integerOr(json, "totalCalls", 0);
    info.referral = textOr(json, "referral");
    info.geostation = textOr(json, "geostation");
    info.sessionsForPeriod = integerOr(json, "sessionsForPeriod", 0);
    info.forPeriodCalls = integerOr(json, "forPeriodCalls", 0);
    info.daysFromLastSession = integerOr(json, "daysFromLastSession", 0);
    info.daysFromFirstSession = integerOr(json, "daysFromFirstSession", 0);
    info.topPageviews = listOf(json, "topPageviews", [](const Json &item) { return PageView::fromJson(item); });
    // The context is captured by reference; listOf finishes calling the lambda before it returns,
    // so the reference can't outlive its target.
    info.allSessions =
        listOf(json, "allSessions", [&context](const Json &item) { return Session::fromJson(item, context); });
    return info;
}

bool TessarInfo::isEmptyData() const
{
    // No key is required at the top level, so a reply of {} reads without error and counts as
    // empty. A single non-empty text or non-zero count, even a negative one, makes the result
    // false.
    const bool textsEmpty = device.isEmpty() && browser.isEmpty() && city.isEmpty() && countryIso.isEmpty()
        && source.isEmpty() && medium.isEmpty() && campaign.isEmpty() && content.isEmpty() && term.isEmpty()
        && operatingSystem.isEmpty() && referral.isEmpty() && geostation.isEmpty();
    const bool countsZero = countOfPagesViews == 0 && totalCalls == 0 && sessionsForPeriod == 0 && forPeriodCalls == 0
        && daysFromLastSession == 0 && daysFromFirstSession == 0;
    return topPageviews.empty() && allSessions.empty() && textsEmpty && countsZero;
}

} // namespace merrow
