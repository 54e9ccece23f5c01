#pragma once

#include "views/call_view_context.h"

class QWidget;

namespace merrow {

class AppServices;

// The messenger page of the main page, with its own controller over the application's
// repositories; the chats it opens come from the builders below.
QWidget *buildMessengerView(AppServices &services, const CallViewContext &context, QWidget *parent);
// The SMS chat with a number, for the page that opens it (dialer, call screen, lists, messenger).
QWidget *buildSmsChatView(AppServices &services, const CallViewContext &context,
                          const SMSMessengerDialogChatArgs &args);

} // namespace merrow
