/*
 * Stacks up to two caller-information parts, made by the functions in Parts, in a vertically
 * scrolling body inside a titled page with a back arrow.
 */
#include "views/tessar_info/tessar_info_view.h"

#include "ui/widgets/page_frames.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace merrow {

TessarInfoView::TessarInfoView(TessarInfoArgs args, const Parts &parts, std::function<void()> back, QWidget *parent)
    : QWidget(parent), m_args(std::move(args))
{
    setObjectName(routeName());
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("tessarInfoBody"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *column = new QWidget;
    column->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); // never wider than the window
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 16, 0, 16);
    layout->setSpacing(16);
    // Reads m_args, as args has been moved from. Without a number or a function for the CRM part,
    // crmPart() stays null; qelPart() depends on its function alone.
    if (!m_args.number.isEmpty() && parts.crmInfo) {
        m_crm = parts.crmInfo(column, m_args.number);
        layout->addWidget(m_crm);
    }
    if (parts.qelInfo) {
        m_qel = parts.qelInfo(column, m_args.clientId, m_args.number);
        layout->addWidget(m_qel);
    }
    // Takes the spare height, so short content stays at the top.
    layout->addStretch(1);
    m_scroll->setWidget(column);

    auto *page = new SimplePage(m_scroll, QStringLiteral("Tessarin info"), std::move(back), this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page);
}

} // namespace merrow
