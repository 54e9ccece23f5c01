/*
 * Reads one visitor record strictly and prepares its values for display. fromJson also checks two
 * keys whose values it drops, so a reply of another shape is refused. The display methods compute
 * their text on each call and leave the stored values as received.
 */
#include "models/client_on_site.h"

#include "models/helpers/transformer_helper.h"

#include <QRegularExpression>

namespace merrow {

QString ClientOnSite::getDuration() const
{
    return TransformerHelper::prettyDurationTransformer(sessionDuration);
}

QString ClientOnSite::getClearedPhoneNumber() const
{
    return TransformerHelper::clearedPhoneNumber(phone);
}

QString ClientOnSite::getClientTitle() const
{
    return fio.isEmpty() ? TransformerHelper::prettyDirectionTransformer(phone) : fio;
}

namespace {

// The widest instant a date can hold: 100,000,000 days either side of the epoch.
constexpr long long maxEpochSeconds = 8'640'000'000'000LL;

void checkEpochSecondsText(const Json &json, const char *key)
{
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]{1,19}$"));
    const QString text = json_read::text(json, key);
    bool ok = false;
    // Nineteen digits can still overflow: 9999999999999999999 matches the pattern but fails to
    // convert. A text that doesn't match skips the conversion and leaves `ok` false, so both
    // failures meet in the check below, where 8640000000000 passes and 8640000000001 fails.
    const long long seconds = digits.match(text).hasMatch() ? text.toLongLong(&ok) : 0;
    if (!ok || seconds > maxEpochSeconds || seconds < -maxEpochSeconds)
        throw JsonReadError(JsonReadError::Kind::wrongType, key);
}

} // namespace

ClientOnSite ClientOnSite::fromJson(const Json &json)
{
    json_read::object(json, "visitor");
    ClientOnSite client;
    json_read::field(json, "fio"); // may be null, not absent
    // This read alone would accept an absent key; the line above rules that out, so only null
    // turns into an empty name.
    client.fio = json_read::optionalText(json, "fio").value_or(QString());
    client.phone = json_read::text(json, "userfield");
    client.lastShowedPage = json_read::text(json, "current_page");
    client.googleClientId = json_read::text(json, "client_id");
    client.sessionDuration = json_read::integer(json, "session_duration");
    json_read::text(json, "pages");
    checkEpochSecondsText(json, "calldate");
    return client;
}

} // namespace merrow
