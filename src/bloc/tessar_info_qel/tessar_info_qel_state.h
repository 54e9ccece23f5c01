#pragma once

#include "models/caller_info/tessar_info.h"
#include "models/settings/settings.h"

#include <QString>

#include <cstdint>
#include <variant>

namespace merrow {

struct TessarInfoQELEmptyState {
    bool operator==(const TessarInfoQELEmptyState &) const = default;
};

struct TessarInfoQELLoadingState {
    bool operator==(const TessarInfoQELLoadingState &) const = default;
};

struct TessarInfoQELLoadedState {
    QString clientId;
    TessarInfo info;
    TessarinSettings settings; // as stored when the data arrived
    bool isLive = false;       // the visitor is on the site now
    std::int64_t liveAtMs = 0; // when the live mark was set (ms since the epoch); 0 without it
    bool operator==(const TessarInfoQELLoadedState &) const = default;
};

struct TessarInfoQELErrorState {
    QString message;
    bool showMessage = false; // the view still has to show the message
    bool operator==(const TessarInfoQELErrorState &) const = default;
};

using TessarInfoQELState =
    std::variant<TessarInfoQELEmptyState, TessarInfoQELLoadingState, TessarInfoQELLoadedState, TessarInfoQELErrorState>;

} // namespace merrow
