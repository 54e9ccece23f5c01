#pragma once

#include "views/call_view_context.h"

#include <QString>

class QWidget;

namespace merrow {

class AppServices;

// The call screen for the context of the page that opens it, with the pieces it embeds. `number`
// is the number dialled or picked (empty when none).
QWidget *buildCallView(AppServices &services, const CallViewContext &context, const QString &number);

} // namespace merrow
