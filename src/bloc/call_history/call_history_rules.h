#pragma once

#include "models/call_history/call_history.h"
#include "models/helpers/date_helper.h"

#include <QString>

namespace merrow::call_history_rules {

// The title of a row: the other party's name, else the formatted number; cut to 40 characters.
QString title(const CallAbstract &call);
// An own call that did not succeed is titled in red; missed calls never are.
bool isTitleRed(const MyCall &call);
// The picture of the call's direction ("incoming", "outgoing" or "internal").
QString directionPicture(const CallAbstract &call);
// When the call was: "HH:mm" today, "yyyy-MM-dd HH:mm" before; a date the service wrote in a form
// that cannot be read is shown as received, cut to the same 16 characters.
QString callTime(const CallAbstract &call, const DateEnv &env);
// The caller-information item of a row's menu: "Tessarin info", or the disabled
// "No tessarin info" when the row has no client id.
struct TessarinItem {
    QString text; // untranslated
    bool enabled = false;
    bool operator==(const TessarinItem &) const = default;
};
TessarinItem tessarinItem(const QString &clientId);

} // namespace merrow::call_history_rules
