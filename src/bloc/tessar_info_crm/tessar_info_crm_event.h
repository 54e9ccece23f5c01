#pragma once

#include "core/json_read.h"

#include <QString>

#include <optional>
#include <variant>

namespace merrow {

// Ask for the CRM data of `number`, or show the data pushed by the channel's "crmData" event.
struct TessarInfoCRMRequestEvent {
    QString number;
    std::optional<Json> webhookData;
    bool operator==(const TessarInfoCRMRequestEvent &) const = default;
};

// The view has shown the error's message: the next state no longer asks for it.
struct TessarInfoCRMShowErrorMessageEvent {
    QString message;
    bool showMessage = false;
    bool operator==(const TessarInfoCRMShowErrorMessageEvent &) const = default;
};

using TessarInfoCRMEvent = std::variant<TessarInfoCRMRequestEvent, TessarInfoCRMShowErrorMessageEvent>;

} // namespace merrow
