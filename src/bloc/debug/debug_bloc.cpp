/*
 * Fills the debug page's state by reading three repositories once, at construction, and turning
 * each record into JSON.
 */
#include "bloc/debug/debug_bloc.h"

#include "core/app_logs.h"
#include "repositories/app_info_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/user_repository.h"

namespace merrow {

// A free function because it runs before the base is constructed, when no member may be used yet.
static DebugState readRecords(AppInfoRepository &appInfo, SettingsRepository &settings, UserRepository &users)
{
    log().d(QStringLiteral("DebugBloc:constructor"));
    DebugState state;
    // Without a user the field stays absent, which differs from an empty JSON object.
    if (const auto user = users.getUser())
        state.user = user->toJson();
    state.settings = settings.getSettings().toJson();
    if (const auto info = appInfo.getAppInfo())
        state.appInfo = info->toJson();
    return state;
}

DebugBloc::DebugBloc(AppInfoRepository &appInfo, SettingsRepository &settings, UserRepository &users, TimeSource time,
                     QObject *parent)
    : DebugBloc(readRecords(appInfo, settings, users), time, parent)
{}

} // namespace merrow
