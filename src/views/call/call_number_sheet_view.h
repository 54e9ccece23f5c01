#pragma once

#include "views/call_view_context.h"

#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLineEdit;

namespace merrow {

class OutlinedTextField;

// The sheet of the call screen's "New call" and "Transfer call": a number field, "Call" to place a
// call to it and "Transfer call" to hand the active call over to it (only while the active call
// is in conversation). `done` runs after either has been sent.
class CallNumberSheetView : public QWidget {
    Q_OBJECT
public:
    CallNumberSheetView(CallViewContext context, std::function<void()> done, QWidget *parent = nullptr);

    QLineEdit *numberField() const;
    QAbstractButton *callButton() const { return m_call; }
    QAbstractButton *transferButton() const { return m_transfer; }

private:
    // The typed number, or none after telling the manager to type one.
    std::optional<QString> typedNumber();
    void call();
    void transfer();
    void render();

    CallViewContext m_context;
    std::function<void()> m_done;
    OutlinedTextField *m_field = nullptr;
    QAbstractButton *m_call = nullptr;
    QAbstractButton *m_transfer = nullptr;
};

} // namespace merrow
