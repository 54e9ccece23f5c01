#pragma once

#include <QVBoxLayout>
#include <QWidget>

namespace merrow {

// Puts `next` in the place of `current` in `layout`. The old widget goes once control returns to
// the event loop: a link or button inside it may be the one being pressed.
inline void replacePartContent(QVBoxLayout *layout, QWidget *&current, QWidget *next)
{
    if (current) {
        layout->removeWidget(current);
        current->hide();
        current->deleteLater();
    }
    current = next;
    layout->addWidget(current);
}

} // namespace merrow
