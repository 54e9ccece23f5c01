#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>

namespace merrow {

// What a kind of text button is given: `PrimaryButton({.text = tr("Login"), .onPressed = submit})`.
struct ButtonParams {
    QString text;
    std::function<void()> onPressed;
    bool enabled = true;
    double fontSize = 18;
    int fontWeight = 400;
};

// A rounded text button (a pill): the common look of every text button of the program.
// Enabled: its background with a light shadow, its text colour; a press calls onPressed.
// Disabled: grey 0xFF979797 with white text, flat, and presses do nothing.
// The widget includes an outer margin of 5 left and right and 10 above and below.
class CustomButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QColor textColor;
        QColor backgroundColor;
        QColor disabledBackgroundColor;
        QColor disabledTextColor;
        double width = 160;
        double height = 48;
        double fontSize = 18;
        int fontWeight = 400;
    };

    struct Params {
        QString text;
        Look look;
        std::function<void()> onPressed;
        bool enabled = true;
    };

    explicit CustomButton(Params params, QWidget *parent = nullptr);

    const Look &look() const { return m_look; }
    void setOnPressed(std::function<void()> onPressed) { m_onPressed = std::move(onPressed); }
    void setFontSize(double fontSize);

    static constexpr double cornerRadius = 30;
    static constexpr int marginX = 5;
    static constexpr int marginY = 10;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QFont buttonFont() const;
    double horizontalPadding() const;
    void press();

    Look m_look;
    std::function<void()> m_onPressed;
    bool m_hovered = false;
};

// Green with white text, 160 x 48. The text is shown as given (callers translate it).
class PrimaryButton : public CustomButton {
    Q_OBJECT
public:
    explicit PrimaryButton(ButtonParams params, QWidget *parent = nullptr);
};

// Light green with dark text, 80 x 48, weight 400. `text` is the English text: the button translates
// it (and again when the language changes).
class SecondaryButton : public CustomButton {
    Q_OBJECT
public:
    explicit SecondaryButton(ButtonParams params, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    QString m_english;
};

// Orange with white text, 160 x 48, weight 400.
class WarningButton : public CustomButton {
    Q_OBJECT
public:
    explicit WarningButton(ButtonParams params, QWidget *parent = nullptr);
};

// Grey with white text, 160 x 48, weight 400: looks like a disabled button but always reacts
// (`enabled` is not used).
class CancelButton : public CustomButton {
    Q_OBJECT
public:
    explicit CancelButton(ButtonParams params, QWidget *parent = nullptr);
};

} // namespace merrow
