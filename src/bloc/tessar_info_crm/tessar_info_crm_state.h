/*
 * These are the alternatives of one variant holding the progress of a CRM data request: nothing, a
 * load under way, the data with its number, or an error. Each compares by value through its
 * defaulted equality, so equal contents make equal states.
 */
#pragma once

#include "models/caller_info/crm_call_data.h"

#include <QString>

#include <variant>

namespace merrow {

struct TessarInfoCRMEmptyState {
    bool operator==(const TessarInfoCRMEmptyState &) const = default;
};

struct TessarInfoCRMLoadingState {
    bool operator==(const TessarInfoCRMLoadingState &) const = default;
};

struct TessarInfoCRMLoadedState {
    QString number;
    CRMCallData data;
    bool operator==(const TessarInfoCRMLoadedState &) const = default;
};

struct TessarInfoCRMErrorState {
    QString message;
    bool showMessage = false; // the view still has to show the message
    bool operator==(const TessarInfoCRMErrorState &) const = default;
};

using TessarInfoCRMState =
    std::variant<TessarInfoCRMEmptyState, TessarInfoCRMLoadingState, TessarInfoCRMLoadedState, TessarInfoCRMErrorState>;

} // namespace merrow
