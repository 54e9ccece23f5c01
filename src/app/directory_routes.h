#pragma once

#include "views/call_view_context.h"

#include <functional>

class QWidget;

namespace merrow {

class AppServices;

// The navigation pages of the directory, each with its own controller over the application's
// repositories: the call history, the visitors on the site and the contact book. None for any
// other index.
QWidget *buildDirectoryPage(AppServices &services, int index, const CallViewContext &context, QWidget *parent);

// The contact book of the call screen's sheet: "Transfer call" instead of "Info"; a transfer or a
// department's call runs `closeSheet`. Snack bars go to `sheetOwner`, the page under the sheet.
QWidget *buildContactBookSheet(AppServices &services, const CallViewContext &context, std::function<void()> closeSheet,
                               QWidget *sheetOwner);

} // namespace merrow
