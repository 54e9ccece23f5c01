#pragma once

#include <QLabel>
#include <QString>

namespace merrow {

// The most characters a label or tooltip shows of a text from outside. Laying out a megabyte of
// text takes the event loop minutes; nobody reads past a few lines of it.
inline constexpr qsizetype kMaxShownTextLength = 1000;

// `text` cut to `maxLength` characters with an ellipsis when it is longer (never between the
// halves of a surrogate pair); as it stands otherwise.
QString shortenedText(const QString &text, qsizetype maxLength = kMaxShownTextLength);

// Text for a word-wrapped label in which a word too long for any line (an address, a token) may
// break anywhere: a zero-width break opportunity goes between the characters of every run of more
// than `longRun` non-blank characters. Shorter words still wrap only at blanks.
QString breakLongWords(const QString &text, int longRun = 20);

// Shows the plain `text` on `label`, word-wrapped, with its long words breakable anywhere and cut
// to a length a window can show.
void setWrappingText(QLabel *label, const QString &text);

// A tooltip that shows `text` as it stands: Qt would render a text that looks like markup (a server's
// "<b>...") as rich text. A long text is cut as on a label.
QString plainToolTip(const QString &text);

// A word-wrapped label that never asks for more width than its window has: QLabel's own guess
// (about 80 average characters) would push a 320-pixel window wider or cut the text.
class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappingLabel(QWidget *parent = nullptr);
    QSize sizeHint() const override;
};

} // namespace merrow
