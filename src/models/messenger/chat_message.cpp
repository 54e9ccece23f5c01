#include "models/messenger/chat_message.h"

#include <QLocale>
#include <QRegularExpression>

namespace merrow {

namespace {

// The characters of the GSM 03.38 basic set beyond A-Z, a-z and 0-9 (each one septet).
constexpr char16_t kGsmBasic[] = u" \n\r\x1b@£$¥èéùìòÇØøÅåΔ_ΦΓΛΩΠΨΣΘΞÆæßÉ!\"#¤%&'()*+,-./:;<=>?¡ÄÖÑÜ§¿äöñüà";
// The extension table, each written as the escape character and one more septet.
constexpr char16_t kGsmExtension[] = u"\f^{}\\[~]|€";

bool isIn(char16_t c, const char16_t *set)
{
    for (const char16_t *p = set; *p; ++p) {
        if (*p == c)
            return true;
    }
    return false;
}

// Septets of one character, 0 when it is not in the GSM alphabet.
int septets(char16_t c)
{
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || isIn(c, kGsmBasic))
        return 1;
    return isIn(c, kGsmExtension) ? 2 : 0;
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

const QRegularExpression &linkPattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        R"([(http(s)?):\/\/(www\.)?a-zA-Z0-9@:._\+-~#=]{2,256}\.[a-z]{2,6}\b([-a-zA-Z0-9@:_\+.~#?&\/\/=]*))"));
    return pattern;
}

QString escapedLines(QStringView text)
{
    QString escaped = text.toString().toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return escaped;
}

} // namespace

QDateTime messengerTime(const QString &date)
{
    QString text = date.trimmed();
    if (text.size() > 64)
        return {};
    text.replace(QLatin1Char(' '), QLatin1Char('T'));
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(text, Qt::ISODate);
    if (!at.isValid())
        return {};
    // Without a designator the service means UTC; with one, the instant it names.
    if (at.timeSpec() == Qt::LocalTime)
        at = QDateTime(at.date(), at.time(), QTimeZone::utc());
    return at.toUTC();
}

std::vector<ChatMessage> chatViewMessages(const MessengerDialogChat *dialog,
                                          const std::vector<MessengerHistoryDialogChat> &history,
                                          const ChatUser &manager, const ChatUser &client)
{
    std::size_t total = dialog ? dialog->messages.size() : 0;
    for (const MessengerHistoryDialogChat &closed : history)
        total += closed.messages.size();
    std::vector<ChatMessage> result;
    result.reserve(total);
    auto addNewestFirst = [&](const std::vector<MessengerDialogChatMessage> &messages) {
        for (auto it = messages.rbegin(); it != messages.rend(); ++it)
            result.push_back(ChatMessage{it->isFromManager() ? manager : client, messengerTime(it->timestamp.date),
                                         it->text});
    };
    if (dialog)
        addNewestFirst(dialog->messages);
    for (const MessengerHistoryDialogChat &closed : history)
        addNewestFirst(closed.messages);
    return result;
}

QString chatTimeText(const QDateTime &at, const QTimeZone &zone)
{
    if (!at.isValid())
        return {};
    return at.toTimeZone(zone).toString(QStringLiteral("HH:mm"));
}

bool chatStartsNewDay(const QDateTime &message, const QDateTime &previous, const QTimeZone &zone)
{
    if (!message.isValid() || !previous.isValid())
        return message.isValid() != previous.isValid();
    return message.toTimeZone(zone).date() != previous.toTimeZone(zone).date();
}

int chatWeekOfYear(const QDate &date)
{
    return (date.dayOfYear() - date.dayOfWeek() + 10) / 7;
}

QString chatSeparatorText(const QDateTime &at, const QDateTime &now, const QTimeZone &zone)
{
    if (!at.isValid())
        return {};
    const QDateTime local = at.toTimeZone(zone);
    const QDate day = local.date();
    const QDate today = now.toTimeZone(zone).date();
    const QLocale english(QLocale::English);
    const QString time = local.toString(QStringLiteral("HH:mm"));
    if (day.year() != today.year())
        return twoDigits(day.day()) + u' ' + english.monthName(day.month(), QLocale::ShortFormat) + u' '
               + QString::number(day.year()) + QStringLiteral(", ") + time;
    if (day.month() == today.month() && chatWeekOfYear(day) == chatWeekOfYear(today)) {
        if (day.day() == today.day())
            return time;
        return english.dayName(day.dayOfWeek(), QLocale::ShortFormat) + u' ' + time;
    }
    return twoDigits(day.day()) + u' ' + english.monthName(day.month(), QLocale::ShortFormat) + u' ' + time;
}

QString chatMessageHtml(const QString &text)
{
    QString html;
    html.reserve(text.size() + text.size() / 4);
    qsizetype from = 0;
    QRegularExpressionMatchIterator it = linkPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        html += escapedLines(QStringView(text).mid(from, match.capturedStart() - from));
        const QString link = match.captured();
        html += QStringLiteral("<a href=\"") + link.toHtmlEscaped() + QStringLiteral("\">") + link.toHtmlEscaped()
                + QStringLiteral("</a>");
        from = match.capturedEnd();
    }
    html += escapedLines(QStringView(text).mid(from));
    return html;
}

QString chatLinkTarget(const QString &link)
{
    if (link.startsWith(QLatin1String("http://")) || link.startsWith(QLatin1String("https://")))
        return link;
    return QStringLiteral("http://") + link;
}

SmsCount countSms(QStringView text)
{
    SmsCount count;
    count.characters = static_cast<int>(text.size());
    if (text.isEmpty())
        return count;
    int total = 0;
    bool gsm = true;
    for (const QChar c : text) {
        const int n = septets(c.unicode());
        if (n == 0) {
            gsm = false;
            break;
        }
        total += n;
    }
    count.gsm = gsm;
    if (!gsm) {
        count.segments = count.characters <= 70 ? 1 : (count.characters + 66) / 67;
        return count;
    }
    if (total <= 160) {
        count.segments = 1;
        return count;
    }
    // Parts of 153 septets; an escaped pair never splits across two parts.
    int segments = 1;
    int used = 0;
    for (const QChar c : text) {
        const int n = septets(c.unicode());
        if (used + n > 153) {
            ++segments;
            used = 0;
        }
        used += n;
    }
    count.segments = segments;
    return count;
}

QString smsCounterLabel(const SmsCount &count)
{
    return QString::number(count.characters) + u'/' + QString::number(count.segments) + QStringLiteral(" SMS");
}

} // namespace merrow
