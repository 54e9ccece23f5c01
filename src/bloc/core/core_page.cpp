#include "bloc/core/core_page.h"

namespace merrow {

CorePage::CorePage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CorePage"));
}

} // namespace merrow
