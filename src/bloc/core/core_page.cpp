#include "bloc/core/core_page.h"

namespace merrow {

CorePage::CorePage(BlocHandle<VoIPBloc> voip, QWidget *parent) : QWidget(parent), m_voip(std::move(voip))
{
    setObjectName(QStringLiteral("CorePage"));
}

CorePage::~CorePage() = default;

} // namespace merrow
