#include "views/call/call_number_sheet_view.h"

#include "bloc/call/call_screen_rules.h"
#include "bloc/voip/voip_bloc.h"
#include "core/translations.h"
#include "ui/buttons/custom_button.h"
#include "ui/form/form_fields.h"
#include "ui/notifications/snack_bar.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace merrow {

namespace {

class NumberField : public OutlinedTextField {
public:
    NumberField(Params params, QWidget *parent) : OutlinedTextField(std::move(params), QString(), 16, 1.5, parent) {}
};

} // namespace

CallNumberSheetView::CallNumberSheetView(CallViewContext context, std::function<void()> done, QWidget *parent)
    : QWidget(parent), m_context(std::move(context)), m_done(std::move(done))
{
    setObjectName(QStringLiteral("CallNumberSheetView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    m_field = new NumberField({.hintText = tr("Type phone number"), .onFieldSubmitted = [this] { call(); }}, this);
    column->addWidget(m_field);
    auto *row = new QHBoxLayout;
    m_call = new PrimaryButton({.text = tr("Call"), .onPressed = [this] { call(); }}, this);
    m_call->setObjectName(QStringLiteral("callNumber"));
    row->addWidget(m_call);
    m_transfer = new PrimaryButton({.text = tr("Transfer call"), .onPressed = [this] { transfer(); }}, this);
    m_transfer->setObjectName(QStringLiteral("transferToNumber"));
    row->addWidget(m_transfer);
    column->addLayout(row);
    column->addStretch();
    if (m_context.voip)
        bindView(this, m_context.voip.data(), [this](const VoIPState &) { render(); });
    else
        render();
    setFocusProxy(m_field->lineEdit());
}

QLineEdit *CallNumberSheetView::numberField() const
{
    return m_field->lineEdit();
}

void CallNumberSheetView::render()
{
    m_transfer->setEnabled(m_context.voip && call_screen::canBlindTransfer(m_context.voip->state()));
}

std::optional<QString> CallNumberSheetView::typedNumber()
{
    const QString number = m_field->text().trimmed();
    if (number.isEmpty()) {
        new SnackBarInfo(this, tr("Please fill phone number"));
        return std::nullopt;
    }
    return number;
}

void CallNumberSheetView::call()
{
    if (!m_context.voip)
        return;
    if (m_context.voip->state().disableOutgoingCall()) {
        new SnackBarAlert(this, tr("You have reached maximum active calls"));
        return;
    }
    const std::optional<QString> number = typedNumber();
    if (!number)
        return;
    m_context.voip->add(CallTheNumberVoipEvent{*number, QString()});
    if (m_done)
        m_done();
}

void CallNumberSheetView::transfer()
{
    if (!m_context.voip || !call_screen::canBlindTransfer(m_context.voip->state()))
        return;
    const std::optional<QString> number = typedNumber();
    if (!number)
        return;
    m_context.voip->add(BlindTransferVoipEvent{*number});
    if (m_done)
        m_done();
}

} // namespace merrow
