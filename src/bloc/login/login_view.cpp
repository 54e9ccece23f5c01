#include "bloc/login/login_view.h"

#include <QLabel>
#include <QVBoxLayout>

namespace merrow {

LoginView::LoginView(AppServices &, LoginRoutesArguments arguments, QWidget *parent)
    : QWidget(parent), m_arguments(std::move(arguments))
{
    setObjectName(QStringLiteral("LoginView"));
    auto *layout = new QVBoxLayout(this);
    auto *message = new QLabel(m_arguments.message + m_arguments.linkText, this);
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    layout->addStretch();
    layout->addWidget(message);
    layout->addStretch();
}

} // namespace merrow
