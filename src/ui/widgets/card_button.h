#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>

class QLabel;

namespace merrow {

// A flat card that reacts to a tap: white, a thin outline and rounded corners (no push-button
// gradient), a light green tint under the pointer; its text on the left and, when given, an icon
// on the right. A press calls onPressed.
class CardButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Params {
        QString text;         // shown as given, plain text; a long word wraps anywhere
        QString trailingIcon; // interface icon name (AppIcons::icon); none when empty
        QColor trailingIconColor;
        std::function<void()> onPressed;
    };

    static constexpr int minimumHeight = 48;
    static constexpr double cornerRadius = 8;

    explicit CardButton(Params params, QWidget *parent = nullptr);

    QLabel *label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_label;
    std::function<void()> m_onPressed;
};

} // namespace merrow
