#pragma once

#include <QLabel>
#include <QString>

namespace merrow {

// Text for a word-wrapped label in which a word too long for any line (an address, a token) may
// break anywhere: a zero-width break opportunity goes between the characters of every run of more
// than `longRun` non-blank characters. Shorter words still wrap only at blanks.
QString breakLongWords(const QString &text, int longRun = 20);

// Shows the plain `text` on `label`, word-wrapped, with its long words breakable anywhere.
void setWrappingText(QLabel *label, const QString &text);

// A tooltip that shows `text` as it stands: Qt would render a text that looks like markup (a server's
// "<b>...") as rich text.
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
