#pragma once

#include "bloc/core/core_state.h"
#include "bloc/settings/notifications_and_sounds_settings_event.h"
#include "bloc/settings/notifications_and_sounds_settings_state.h"
#include "bloc/settings/settings_bloc.h"

#include <functional>
#include <memory>
#include <optional>

namespace merrow {

class CoreBloc;
class GeneralPlayer;
class RingtoneFiles;

// The notifications and sounds page's controller: the ringtone volume with its 5 s preview, the
// ringtone file (a copy of a picked file, or the built-in one), the messenger push switch. It
// follows the main controller's selected audio devices, so the page shows them anew when they
// change and not for any other change of the main state.
class NotificationsAndSoundsSettingsBloc final
    : public SettingsBloc<NotificationsAndSoundsSettingsBloc, NotificationsAndSoundsSettingsState,
                          NotificationsAndSoundsSettingsEvent> {
    Q_OBJECT
public:
    // A player for one preview, at the given volume (0 to 100).
    using MakePlayer = std::function<std::unique_ptr<GeneralPlayer>(double volume)>;
    static constexpr Millis kPreviewLength{5'000};

    NotificationsAndSoundsSettingsBloc(SettingsRepository &settings, CoreBloc &core, RingtoneFiles ringtones,
                                       MakePlayer makePlayer, TimeSource time, QObject *parent = nullptr);
    ~NotificationsAndSoundsSettingsBloc() override;

    // The preview playing now, if any (tests listen to it).
    GeneralPlayer *previewPlayer() const { return m_player.get(); }

private:
    friend Bloc;
    friend SettingsBloc;
    void handle(const ChangeRingtoneVolumeLevelEvent &event);
    void handle(const ChangeMessengerPushNotificationEvent &event);
    void handle(const UploadRingtoneEvent &event);
    void handle(const PlayRingtoneEvent &event);
    void handle(const UseDefaultRingtoneEvent &event);
    void handle(const NotificationsAndSoundsSettingsCoreChangedEvent &event);

    void onCoreState(const CoreState &state);
    void stopPreview();
    // The state a change starts from: the error text holds only in the state that reports it.
    static NotificationsAndSoundsSettingsState fresh(const NotificationsAndSoundsSettingsState &state);
    NotificationsAndSoundsSettingsState next() const { return fresh(state()); }

    std::unique_ptr<RingtoneFiles> m_ringtones;
    MakePlayer m_makePlayer;
    std::optional<CoreState> m_previousCore;
    std::optional<CoreState> m_currentCore;
    int m_coreChanges = 0;
    std::unique_ptr<GeneralPlayer> m_player;
    Timer m_previewTimer;
};

} // namespace merrow
