#include "models/helpers/str_helper.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace merrow {

namespace {

// The first `count` code points of the text (a surrogate pair is one).
QString leadingCodePoints(const QString &text, int count)
{
    qsizetype end = 0;
    for (int i = 0; i < count && end < text.size(); ++i) {
        if (text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate())
            end += 2;
        else
            end += 1;
    }
    return text.left(end);
}

qsizetype codePointCount(const QString &text)
{
    return static_cast<qsizetype>(text.toUcs4().size());
}

} // namespace

QString StrHelper::ellipsis(int n, const QString &text)
{
    const qsizetype limit = std::max(n, 0);
    if (text.size() <= limit)
        return text;
    qsizetype cut = limit;
    if (cut > 0 && text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate())
        --cut;
    return text.left(cut) + QStringLiteral("...");
}

QString StrHelper::getInitials(const QString &text)
{
    if (text.isEmpty())
        return QString();
    if (codePointCount(text) == 1)
        return text;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QString upper = text.trimmed().toUpper();
    if (upper.isEmpty())
        return QString();
    const QStringList words = upper.split(blanks, Qt::SkipEmptyParts);
    if (words.size() == 1)
        return leadingCodePoints(words.first(), 2);
    return leadingCodePoints(words.at(0), 1) + leadingCodePoints(words.at(1), 1);
}

} // namespace merrow
