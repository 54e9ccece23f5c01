#include "views/tessar_info/tessar_info_panel.h"

#include "bloc/bloc.h"
#include "ui/indicators/loading_view.h"
#include "ui/notifications/snack_bar.h"

#include <QTimer>
#include <QVBoxLayout>

namespace merrow {

TessarInfoPanel::TessarInfoPanel(const QString &objectName, QWidget *parent) : QWidget(parent)
{
    setObjectName(objectName);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(16, 0, 16, 0);
}

TessarInfoPanel::~TessarInfoPanel() = default;

void TessarInfoPanel::forgetRequestAndAnnounce()
{
    m_requested.reset();
    announceError();
}

void TessarInfoPanel::render()
{
    requestIfNeeded();
    const bool changed = rememberShown();
    if (m_content && !changed)
        return;
    QWidget *next = buildContent();
    // The old content goes once control returns to the event loop: a link or button inside it may
    // be the one being pressed.
    if (m_content) {
        m_layout->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = next;
    m_layout->addWidget(m_content);
}

void TessarInfoPanel::showErrorMessage(const QString &message)
{
    QTimer::singleShot(0, this, [this, message] { new SnackBarAlert(this, message); });
}

QWidget *TessarInfoPanel::loadingView()
{
    return new LoadingView(this);
}

} // namespace merrow
