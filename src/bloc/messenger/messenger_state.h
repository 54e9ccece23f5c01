#pragma once

#include "models/messenger/messenger_dialog.h"

#include <QString>

#include <variant>
#include <vector>

namespace merrow {

// A first load is running.
struct MessengerLoadingState {
    bool operator==(const MessengerLoadingState &) const = default;
};

// The queue's size and the manager's open dialogs, in the service's order.
struct MessengerLoadedState {
    int count = 0;
    std::vector<MessengerDialog> dialogs;
    MessengerLoadedState copyWith(int newCount) const { return MessengerLoadedState{newCount, dialogs}; }
    bool operator==(const MessengerLoadedState &) const = default;
};

// The manager has no messenger identity: the page shows how to set one up for the project.
struct MessengerNoVeskIdState {
    long long projectId = 0;
    bool operator==(const MessengerNoVeskIdState &) const = default;
};

// A dialog was just taken from the queue: the page opens its chat once.
struct MessengerRequestOpenDialogState {
    MessengerDialog dialog;
    bool operator==(const MessengerRequestOpenDialogState &) const = default;
};

struct MessengerErrorState {
    QString message;
    bool operator==(const MessengerErrorState &) const = default;
};

using MessengerState = std::variant<MessengerLoadingState, MessengerLoadedState, MessengerNoVeskIdState,
                                    MessengerRequestOpenDialogState, MessengerErrorState>;

} // namespace merrow
