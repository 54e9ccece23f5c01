/*
 * Builds the main page widget by taking over both controller handles, which it holds until its
 * destruction.
 */
#include "bloc/core/core_page.h"

namespace merrow {

CorePage::CorePage(BlocHandle<VoIPBloc> voip, BlocHandle<CoreBloc> core, QWidget *parent)
    : QWidget(parent), m_voip(std::move(voip)), m_core(std::move(core))
{
    setObjectName(QStringLiteral("CorePage"));
}

CorePage::~CorePage() = default;

} // namespace merrow
