#include "data_providers/system_data_providers/app_media_log.h"

#include "core/app_logs.h"

namespace merrow {

media::MediaLog appMediaLog()
{
    return media::MediaLog{[](const QString &message) { log().d(message); },
                           [](const QString &message, const QString &error) { log().e(message, error); }};
}

} // namespace merrow
