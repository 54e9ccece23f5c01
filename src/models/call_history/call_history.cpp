#include "models/call_history/call_history.h"

#include "models/helpers/transformer_helper.h"

#include <QDateTime>

namespace merrow {

CallDirection CallAbstract::direction() const
{
    if (callType == QLatin1String("in") || callType == QLatin1String("transitin"))
        return CallDirection::incoming;
    if (callType == QLatin1String("out") || callType == QLatin1String("transitout"))
        return CallDirection::outgoing;
    return CallDirection::internal;
}

QString CallAbstract::getCallerNumber() const
{
    return direction() == CallDirection::incoming ? caller : dst;
}

QString CallAbstract::getClearedPhoneNumber() const
{
    return TransformerHelper::clearedPhoneNumber(getCallerNumber());
}

QString CallAbstract::getFormattedCallerNumber() const
{
    return TransformerHelper::prettyDirectionTransformer(getCallerNumber());
}

std::optional<QString> CallAbstract::getCallTime(const DateEnv &env) const
{
    QString text = calldate.trimmed();
    // ISO-8601 also allows a blank between date and time; Qt's reader wants the "T".
    if (text.size() > 10 && text.at(10) == QLatin1Char(' '))
        text[10] = QLatin1Char('T');
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    const QDateTime now = env.now();
    const QTimeZone zone = now.timeZone();
    // Without a zone the server means local time.
    const QDateTime local =
        parsed.timeSpec() == Qt::LocalTime ? QDateTime(parsed.date(), parsed.time(), zone) : parsed.toTimeZone(zone);
    if (!local.isValid())
        return std::nullopt;
    if (local.date() == now.date())
        return local.toString(QStringLiteral("HH:mm"));
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString MyCall::getDuration() const
{
    return TransformerHelper::prettyDurationTransformer(billsec);
}

bool MyCall::isNotSuccessFullCall() const
{
    return disposition != QLatin1String("ANSWERED") && disposition != QLatin1String("PROPER")
        && disposition != QLatin1String("REPEATED");
}

namespace {

// The fields both kinds of rows share; `callerKey` is "caller" or "client".
CallAbstract readCall(const Json &json, const char *callerKey)
{
    json_read::object(json, "call");
    CallAbstract call;
    call.clientId = json_read::text(json, "client_id");
    call.calldate = json_read::text(json, "calldate");
    call.caller = json_read::text(json, callerKey);
    call.dst = json_read::text(json, "dst");
    call.callType = json_read::text(json, "call_type");
    call.disposition = json_read::text(json, "disposition");
    call.clientName = json_read::optionalText(json, "client_name").value_or(QString());
    return call;
}

} // namespace

MyCall MyCall::fromJson(const Json &json)
{
    MyCall call;
    static_cast<CallAbstract &>(call) = readCall(json, "caller");
    call.billsec = json_read::integer(json, "billsec");
    return call;
}

MissedCall MissedCall::fromJson(const Json &json)
{
    MissedCall call;
    static_cast<CallAbstract &>(call) = readCall(json, "client");
    call.schemeName = json_read::text(json, "scheme_name");
    return call;
}

} // namespace merrow
