#include "models/app_status.h"

#include "core/translations.h"

namespace merrow {

QString appStatusText(AppStatus status)
{
    switch (status) {
    case AppStatus::online:
        return tr("Online");
    case AppStatus::dnd1h:
        return tr("Do not disturb 1h");
    case AppStatus::dnd1d:
        return tr("Do not disturb all day");
    case AppStatus::dnd:
        return tr("Do not disturb");
    }
    return tr("Online");
}

} // namespace merrow
