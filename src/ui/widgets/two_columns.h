#pragma once

#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

namespace merrow {

// Two columns of equal width. Every entry (label -> value text, in order) becomes a full-width
// card coloured by getTessarinColor(label): the translated label small above the value.
// Values come from servers and are shown as plain text.
class TwoColumns : public QWidget {
    Q_OBJECT
public:
    using Entries = std::vector<std::pair<QString, QString>>;
    TwoColumns(Entries left, Entries right, QWidget *parent = nullptr);

    QWidget *leftColumn() const { return m_left; }
    QWidget *rightColumn() const { return m_right; }

private:
    QWidget *m_left;
    QWidget *m_right;
};

} // namespace merrow
