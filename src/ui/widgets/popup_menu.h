#pragma once

#include <QColor>
#include <QFrame>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;

namespace merrow {

// A row's pop-up menu: a white card of lines, each an icon and a text, that closes when a line is
// chosen, on Escape or on a click outside it. A checkable line shows a check box and keeps the
// menu open (filters). The texts are given translated and shown as plain text.
class PopupMenu : public QFrame {
    Q_OBJECT
public:
    struct Item {
        QString key;  // names the line for the code (and tests); not shown
        QString icon; // an interface icon (AppIcons::icon); none when empty
        QString text;
        bool enabled = true;
        std::optional<QColor> textColor; // the kit's dark text (grey while disabled) when none
        std::optional<bool> checked;     // a check-box line that keeps the menu open
        std::function<void()> onChosen;
        std::function<void(bool checked)> onToggled; // a checkable line's new tick
    };

    PopupMenu(std::vector<Item> items, QWidget *parent);

    // Shows the menu under the bottom right corner of `area` (in `anchor`'s coordinates; the whole
    // anchor when empty), kept inside the screen. It deletes itself when it closes, and goes with
    // the anchor.
    static PopupMenu *open(QWidget *anchor, std::vector<Item> items, QRect area = {});

    // The line of `key`, or null when the menu has none.
    QAbstractButton *line(const QString &key) const;
    QStringList keys() const;
    // Chooses the line as a click does (nothing for a disabled line).
    void choose(const QString &key);

private:
    std::vector<Item> m_items;
    std::vector<QAbstractButton *> m_lines;
};

} // namespace merrow
