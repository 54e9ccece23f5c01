#include "bloc/core/core_page.h"

namespace merrow {

CorePage::CorePage(AppServices &, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CorePage"));
}

} // namespace merrow
