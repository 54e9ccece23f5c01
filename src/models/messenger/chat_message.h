#pragma once

#include "models/messenger/messenger_dialog_chat.h"

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTimeZone>

#include <vector>

namespace merrow {

// A participant of a chat as the chat view shows it: `id` tells own messages from others, only
// the first name is shown.
struct ChatUser {
    QString id;
    QString firstName;
    bool operator==(const ChatUser &) const = default;
};

// One message of the chat view.
struct ChatMessage {
    ChatUser user;
    QDateTime createdAt; // an instant (UTC); shown in the local zone
    QString text;
    bool operator==(const ChatMessage &) const = default;
};

// The messenger service writes message times as "yyyy-MM-dd HH:mm:ss" (fractions of a second
// allowed) in UTC, without a zone designator. A text that is not such a time gives an invalid
// QDateTime.
QDateTime messengerTime(const QString &date);

// The chat view's list for an open dialog and the earlier closed dialogs fetched so far (`history`
// in the order fetched, each earlier than the one before): the earliest dialog's messages first in
// time, the open dialog's last, returned newest first. `dialog` may be null (an SMS chat before its
// first message). Messages written by the manager belong to `manager`, all others to `client`.
std::vector<ChatMessage> chatViewMessages(const MessengerDialogChat *dialog,
                                          const std::vector<MessengerHistoryDialogChat> &history,
                                          const ChatUser &manager, const ChatUser &client);

// "HH:mm" of `at` in `zone`.
QString chatTimeText(const QDateTime &at, const QTimeZone &zone);

// Whether a date separator stands above `message` whose older neighbour is `previous`: the two fall
// on different calendar days in `zone`.
bool chatStartsNewDay(const QDateTime &message, const QDateTime &previous, const QTimeZone &zone);

// The separator's text for the first message of a day, measured against `now` (both read in
// `zone`): another year "dd MMM yyyy, HH:mm"; the same week of the same month "HH:mm" today and
// "ddd HH:mm" on another day; otherwise "dd MMM HH:mm". Month and weekday names are English.
QString chatSeparatorText(const QDateTime &at, const QDateTime &now, const QTimeZone &zone);

// The week of the year as the separator rule counts it: (day of the year - weekday + 10) / 7 with
// Monday = 1.
int chatWeekOfYear(const QDate &date);

// A message's text as rich text: the plain text escaped, and each web address in it (with or
// without a scheme) made a link. Newlines become line breaks.
QString chatMessageHtml(const QString &text);
// The address a link of chatMessageHtml opens: "http://" in front of an address without a scheme.
QString chatLinkTarget(const QString &link);

// The characters and SMS segments of a text as the SMS chat counts them.
struct SmsCount {
    int characters = 0; // UTF-16 code units, as typed
    int segments = 0;   // 0 for an empty text
    bool gsm = false;   // the whole text fits the GSM 03.38 alphabet (7-bit)
    bool operator==(const SmsCount &) const = default;
};
// GSM 03.38 text: each character of the basic set is one septet and each of the extension table
// (form feed ^ { } \ [ ~ ] | €) two; one segment holds 160 septets, each part of a longer text 153.
// Any other text is sent as UCS-2: one segment holds 70 code units, each part of a longer one 67.
SmsCount countSms(QStringView text);
// "n/k SMS" for a non-empty text.
QString smsCounterLabel(const SmsCount &count);

} // namespace merrow
