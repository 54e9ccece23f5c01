#pragma once

#include "core/json_read.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace merrow {

class Clock;

// What the caller-information records need to build a call's link to its client card on the
// reports site.
struct ReportLinkContext {
    QString reportsUrl; // the reports site's address, ending in "/"
    QString projectId;  // the account id as decimal text
    QString clientId;
};

// Reading rules of the caller-information records: a value of the wrong type or a missing required
// value fails the whole reading (JsonReadError); a text with a default reads a missing or null key
// as ""; an integer with a default reads it as that default. Times are Unix seconds, durations
// seconds.

// One event of a visit: a page view or a call.
struct SessionData {
    QString callee; // the called number of a call
    QString caller;
    std::int64_t date = 0;      // required
    std::int64_t duration = -1; // a call's duration
    QString status;             // a call's outcome
    QString title;              // a page's title
    std::int64_t time = -1;     // time spent on a page
    QString type;               // required: "pageview" or "call"
    QString path;               // a page's address without its scheme
    // The call's client card on the reports site; empty unless the item has "callId" (a text).
    // Every value in it is percent-encoded.
    QString reportLink;

    // Compares callee, caller, date, duration, status, type and path.
    bool operator==(const SessionData &other) const;

    static SessionData fromJson(const Json &json, const ReportLinkContext &context);

    // How long ago the event began, as a translated phrase ("Less than hour ago", ...).
    QString whenSessionStarted(const Clock &clock) const;
};

// What a visit was made with.
struct SummarySession {
    QString browser;
    std::int64_t dateOfSession = 0; // required
    QString device;
    QString geostation; // required
    QString operatingSystem;
    QString city;
    QString countryIso;

    bool operator==(const SummarySession &) const = default;
    static SummarySession fromJson(const Json &json);
};

// The campaign tags of a visit; every tag required.
struct UTMSession {
    QString campaign;
    QString content;
    QString medium;
    QString referral;
    QString source;
    QString term;

    bool operator==(const UTMSession &) const = default;
    static UTMSession fromJson(const Json &json);
};

// One visit with its page views and calls; all three parts required.
struct Session {
    std::vector<SessionData> sessionData;
    SummarySession summarySession;
    UTMSession utmSession;

    bool operator==(const Session &) const = default;
    static Session fromJson(const Json &json, const ReportLinkContext &context);

    // The first page view of the visit, or none.
    std::optional<SessionData> getSessionDataByType() const;
};

// One of the most visited pages; every field required.
struct PageView {
    std::int64_t count = 0;
    std::int64_t lastIner = 0; // Unix seconds of the last view
    QString path;
    std::int64_t time = 0; // time spent
    QString title;

    bool operator==(const PageView &) const = default;
    static PageView fromJson(const Json &json);
};

// The visitor analytics of one web client: place, device, campaign tags, visits and calls in the
// chosen period, the most visited pages and the visits themselves.
struct TessarInfo {
    QString device;
    QString browser;
    QString city;
    QString countryIso;
    QString source;
    QString medium;
    QString campaign;
    QString content;
    QString term;
    QString operatingSystem;
    std::int64_t countOfPagesViews = 0;
    std::int64_t totalCalls = 0;
    QString referral;
    QString geostation;
    std::int64_t sessionsForPeriod = 0;
    std::int64_t forPeriodCalls = 0;
    std::int64_t daysFromLastSession = 0;
    std::int64_t daysFromFirstSession = 0;
    std::vector<PageView> topPageviews;
    std::vector<Session> allSessions;

    bool operator==(const TessarInfo &) const = default;

    // The "result" of the analytics call; the context reaches every visit's items for their
    // report links. Every list element must be an object.
    static TessarInfo fromJson(const Json &json, const ReportLinkContext &context);

    // No visits, no top pages, every text empty and every count 0.
    bool isEmptyData() const;
};

} // namespace merrow
