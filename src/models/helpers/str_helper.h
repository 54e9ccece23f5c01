#pragma once

#include <QString>

namespace merrow {

// Cutting and initials of texts. Lengths count UTF-16 code units, as the layout does; a cut never
// falls inside a surrogate pair.
class StrHelper {
public:
    // The text unchanged when it has n characters or fewer, else its first n characters and "...".
    static QString ellipsis(int n, const QString &text);

    // Two-letter initials for an avatar.
    static QString getInitials(const QString &text);
};

} // namespace merrow
