#pragma once

#include <QString>

#include <variant>

namespace merrow {

// Load the queue's size and the open dialogs.
struct MessengerLoadEvent {
    bool operator==(const MessengerLoadEvent &) const = default;
};

// Take the next dialog from the queue and open its chat.
struct MessengerGetFreeDialogEvent {
    bool operator==(const MessengerGetFreeDialogEvent &) const = default;
};

// The queue changed: count it again.
struct MessengerUpdateDialogsWithoutManagerEvent {
    bool operator==(const MessengerUpdateDialogsWithoutManagerEvent &) const = default;
};

// The chat of a dialog is on screen now (its messages raise no notification).
struct MessengerOpenDialogChatEvent {
    QString dialogId;
    bool operator==(const MessengerOpenDialogChatEvent &) const = default;
};

// No chat is on screen any more.
struct MessengerCloseDialogChatEvent {
    bool operator==(const MessengerCloseDialogChatEvent &) const = default;
};

struct MessengerNoVeskIdEvent {
    long long projectId = 0;
    bool operator==(const MessengerNoVeskIdEvent &) const = default;
};

using MessengerEvent = std::variant<MessengerLoadEvent, MessengerGetFreeDialogEvent,
                                    MessengerUpdateDialogsWithoutManagerEvent, MessengerOpenDialogChatEvent,
                                    MessengerCloseDialogChatEvent, MessengerNoVeskIdEvent>;

} // namespace merrow
