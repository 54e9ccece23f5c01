#pragma once

#include "core/json_read.h"

#include <QString>

namespace merrow {

// A chat update pushed by the messenger channel ("message_from_vesk"): the dialog that changed,
// its messages in the server's order and the client's display name.
// The messages stay in their JSON form here; the messenger records read them.
struct MessengerWSSDialogChat {
    QString id;       // "dialog_id"
    Json messages = Json::array();  // "messages"
    QString client;   // "client"

    // Throws JsonReadError when a required field is missing or of the wrong type.
    static MessengerWSSDialogChat fromJson(const Json &json);

    bool operator==(const MessengerWSSDialogChat &) const = default;
};

} // namespace merrow
