#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QToolButton;

namespace merrow {

// An outlined single-line text field with a floating label, an optional leading icon and an
// error line below, whose room is always kept so an error appearing moves nothing. The outline and the label turn green
// while focused and red with an error.
class OutlinedTextField : public QWidget {
    Q_OBJECT
public:
    using Validator = std::function<std::optional<QString>(const QString &text)>;
    struct Params {
        QString hintText;
        QString labelText;
        int maxLength = 120;
        Validator validator;                            // returns an error text or none
        std::function<void(const QString &)> onChanged; // the whole text, on every edit
        std::function<void()> onFieldSubmitted;         // Enter
        std::optional<QString> errorText;               // shown as given
    };

    QLineEdit *lineEdit() const { return m_edit; }
    QString text() const;
    void setText(const QString &text);

    // The error shown under the field: the one given by the form, else the last validation's.
    std::optional<QString> shownError() const;
    void setErrorText(std::optional<QString> errorText);
    // New texts for the label and the hint (after a change of language).
    void setLabelAndHint(QString labelText, QString hintText);
    // Runs the validator on the current text and shows its result; returns it.
    std::optional<QString> validate();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    OutlinedTextField(Params params, QString leadingIcon, double fontSize, double lineHeight, QWidget *parent);
    void setTrailing(QWidget *trailing);
    void setFieldFontSize(double fontSize);

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QRectF outlineRect() const;
    int boxHeight() const;
    bool labelFloats() const;
    void layoutChildren();
    void refreshPlaceholder();

    Params m_params;
    QString m_leadingIcon;
    double m_fontSize;
    double m_lineHeight;
    QLineEdit *m_edit;
    QWidget *m_trailing = nullptr;
    std::optional<QString> m_validationError;
    bool m_hovered = false;
};

// The sign-in login field: a person icon in front, font 16, 80 high with its error line.
class LoginField : public OutlinedTextField {
    Q_OBJECT
public:
    explicit LoginField(Params params, QWidget *parent = nullptr);
};

// The sign-in password field: a lock icon in front, the text hidden, and an eye at the end that
// shows or hides it (hidden when created).
class PasswordField : public OutlinedTextField {
    Q_OBJECT
public:
    explicit PasswordField(Params params, QWidget *parent = nullptr);
    bool isObscured() const { return m_obscured; }
    QToolButton *visibilityToggle() const { return m_toggle; }
    void setObscured(bool obscured);

private:
    bool m_obscured = true;
    QToolButton *m_toggle;
};

// The STUN server field of the VoIP settings: starts with `initialValue`, at most 253
// characters, medium font with a line height of 2.0; no submit action.
class STUNServerField : public OutlinedTextField {
    Q_OBJECT
public:
    STUNServerField(QString initialValue, Params params, QWidget *parent = nullptr);
};

} // namespace merrow
