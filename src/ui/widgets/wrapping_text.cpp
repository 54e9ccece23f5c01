#include "ui/widgets/wrapping_text.h"

#include <QTextDocument>

namespace merrow {

namespace {
constexpr QChar zeroWidthSpace(0x200B);

bool isBlank(QChar c)
{
    return c.isSpace() || c == zeroWidthSpace;
}
} // namespace

QString shortenedText(const QString &text, qsizetype maxLength)
{
    if (text.size() <= maxLength)
        return text;
    qsizetype cut = maxLength;
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

QString breakLongWords(const QString &text, int longRun)
{
    QString out;
    out.reserve(text.size() + text.size() / 2);
    qsizetype i = 0;
    while (i < text.size()) {
        if (isBlank(text.at(i))) {
            out += text.at(i++);
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && !isBlank(text.at(end)))
            ++end;
        if (end - i <= longRun) {
            out += QStringView(text).mid(i, end - i);
        } else {
            for (qsizetype k = i; k < end; ++k) {
                out += text.at(k);
                // Never between the halves of a surrogate pair or before a combining mark.
                const bool last = k + 1 == end;
                if (!last && !text.at(k).isHighSurrogate() && !text.at(k + 1).isMark())
                    out += zeroWidthSpace;
            }
        }
        i = end;
    }
    return out;
}

void setWrappingText(QLabel *label, const QString &text)
{
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setText(breakLongWords(shortenedText(text)));
}

QString plainToolTip(const QString &shown)
{
    const QString text = shortenedText(shown);
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

WrappingLabel::WrappingLabel(QWidget *parent) : QLabel(parent)
{
    setWordWrap(true);
}

QSize WrappingLabel::sizeHint() const
{
    QSize hint = QLabel::sizeHint();
    const QWidget *room = window();
    if (room != this && room->width() > 0 && hint.width() > room->width()) {
        hint.setWidth(room->width());
        hint.setHeight(heightForWidth(room->width()));
    }
    return hint;
}

} // namespace merrow
