/*
 * Keeps the sound and notification settings, plays short ringtone previews and follows the audio
 * devices selected in the core. Setting changes are stored before they are shown. At most one
 * preview exists at a time, held by m_player and ended by m_previewTimer, by the next preview or
 * by destruction. Core changes arrive as a signal, are compared with the previous selection, and
 * become an event only if a device differs.
 */
#include "bloc/settings/notifications_and_sounds_settings_bloc.h"

#include "bloc/core/core_bloc.h"
#include "bloc/settings/settings_rules.h"
#include "repositories/general_player.h"
#include "repositories/ringtone_files.h"
#include "repositories/settings_repository.h"

namespace merrow {

NotificationsAndSoundsSettingsBloc::NotificationsAndSoundsSettingsBloc(SettingsRepository &settings, CoreBloc &core,
                                                                       RingtoneFiles ringtones, MakePlayer makePlayer,
                                                                       TimeSource time, QObject *parent)
    : SettingsBloc(
        QStringLiteral("NotificationsAndSoundsSettingsBloc"),
        NotificationsAndSoundsSettingsState::fromSettings(settings.getSettings().notificationsAndSoundsSettings),
        settings, time, parent),
      m_ringtones(std::make_unique<RingtoneFiles>(std::move(ringtones))), m_makePlayer(std::move(makePlayer))
{
    // The page shows the main state as it is now: only later changes of the selection count.
    m_currentCore = core.state();
    // Becomes null if the core is destroyed first, so both callbacks below can tell.
    QPointer<CoreBloc> source(&core);
    // Released with this controller: a closed one hears nothing more.
    connect(&core, &BlocBase::stateChanged, this, [this, source] {
        if (source && !isClosed())
            onCoreState(source->state());
    });
    connect(this, &BlocBase::closed, this, [this, source] {
        if (source)
            disconnect(source.data(), nullptr, this, nullptr);
    });
}

// A preview still playing ends with the page.
NotificationsAndSoundsSettingsBloc::~NotificationsAndSoundsSettingsBloc()
{
    stopPreview();
}

// Drops the last error, so a failed upload does not stay on show after the next change.
NotificationsAndSoundsSettingsState
NotificationsAndSoundsSettingsBloc::fresh(const NotificationsAndSoundsSettingsState &state)
{
    NotificationsAndSoundsSettingsState copy = state;
    copy.errorMessage.clear();
    return copy;
}

void NotificationsAndSoundsSettingsBloc::onCoreState(const CoreState &state)
{
    // The old state must move aside before it is overwritten, since the comparison below needs
    // both.
    m_previousCore = std::move(m_currentCore);
    m_currentCore = state;
    const std::optional<AudioDevice> previousInput =
        m_previousCore ? m_previousCore->selectedAudioInput : std::optional<AudioDevice>();
    const std::optional<AudioDevice> previousOutput =
        m_previousCore ? m_previousCore->selectedAudioOutput : std::optional<AudioDevice>();
    // Other changes of the core are ignored. Picking another microphone with the same speaker
    // passes, and the count goes, say, from 3 to 4.
    if (previousInput == state.selectedAudioInput && previousOutput == state.selectedAudioOutput)
        return;
    // A running count rather than a hash of the state: two different selections never look alike.
    add(NotificationsAndSoundsSettingsCoreChangedEvent{++m_coreChanges});
}

void NotificationsAndSoundsSettingsBloc::handle(const NotificationsAndSoundsSettingsCoreChangedEvent &event)
{
    log().d(QStringLiteral(
        "NotificationsAndSoundsSettingsCoreChangedEvent:_notificationsAndSoundsSettingsCoreChangedEvent"));
    NotificationsAndSoundsSettingsState copy = next();
    // Makes the new state differ from the last one even though no setting in it has changed.
    copy.coreStateHash = event.coreStateHash;
    emit(copy);
}

void NotificationsAndSoundsSettingsBloc::handle(const ChangeRingtoneVolumeLevelEvent &event)
{
    // The level is converted once, so the stored and the shown value are the same number.
    const double level = settings_rules::volumeSliderPosition(event.level);
    storeAndShow(
        "_changeCallVolumeLevelEvent",
        [level](Settings &s) { s.notificationsAndSoundsSettings.ringtoneVolumeLevel = level; },
        &NotificationsAndSoundsSettingsState::ringtoneVolumeLevel, level);
}

void NotificationsAndSoundsSettingsBloc::handle(const ChangeMessengerPushNotificationEvent &event)
{
    const bool enabled = event.enabled;
    storeAndShow(
        "_changeMessengerPushNotificationEvent",
        [enabled](Settings &s) { s.notificationsAndSoundsSettings.isMessengerPushNotificationEnabled = enabled; },
        &NotificationsAndSoundsSettingsState::isMessengerPushNotificationEnabled, enabled);
}

// Does no harm when nothing is playing. The timer is cancelled first, so one set for an old
// preview cannot cut off a newer one.
void NotificationsAndSoundsSettingsBloc::stopPreview()
{
    m_previewTimer.cancel();
    if (m_player) {
        m_player->stop();
        m_player.reset();
    }
}

void NotificationsAndSoundsSettingsBloc::handle(const PlayRingtoneEvent &)
{
    const QString label = QStringLiteral("NotificationsAndSoundsSettingsBloc:_playRingtoneEvent");
    log().d(label);
    try {
        // Volume and file come from the stored settings, not from the shown state.
        const NotificationsAndSoundsSettings sounds = m_settings.getSettings().notificationsAndSoundsSettings;
        // One preview at a time: the old one stops before the new one starts.
        stopPreview();
        // Without a factory, or when it returns no player, the request ends silently, with the old
        // preview already stopped.
        if (!m_makePlayer)
            return;
        m_player = m_makePlayer(sounds.ringtoneVolumeLevel);
        if (!m_player)
            return;
        m_player->play(sounds.ringtoneFileName);
        // The preview ends after kPreviewLength even if the ringtone is longer.
        m_previewTimer = time().timers->singleShot(kPreviewLength, this, [this] { stopPreview(); });
    } catch (...) {
        log().e(label, std::current_exception());
    }
}

void NotificationsAndSoundsSettingsBloc::handle(const UploadRingtoneEvent &event)
{
    const QString label = QStringLiteral("NotificationsAndSoundsSettingsBloc:_uploadRingtoneEvent");
    log().d(label);
    // An event without a path changes nothing and shows no error.
    if (!event.path)
        return;
    try {
        // The name is stored only once its copy is in place, so the player never looks for a
        // copy that is not there.
        const QString name = m_ringtones->copyIn(*event.path);
        // Read again after the copy, so only the file name changes and the other stored settings
        // are kept.
        Settings settings = m_settings.getSettings();
        settings.notificationsAndSoundsSettings.ringtoneFileName = name;
        m_settings.setSettings(settings);
        NotificationsAndSoundsSettingsState copy = next();
        copy.ringtoneFileName = name;
        emit(copy);
    } catch (const std::exception &error) {
        // If copying fails, the stored name is untouched; the page keeps the old ringtone and
        // shows the exception's text.
        log().e(label, QString::fromStdString(error.what()));
        NotificationsAndSoundsSettingsState copy = next();
        copy.errorMessage = QString::fromStdString(error.what());
        emit(copy);
    }
}

void NotificationsAndSoundsSettingsBloc::handle(const UseDefaultRingtoneEvent &)
{
    const QString label = QStringLiteral("NotificationsAndSoundsSettingsBloc:_useDefaultRingtoneEvent");
    log().d(label);
    // Remembered now, because the file to remove is known only by the name in the shown state.
    const QString custom = state().ringtoneFileName;
    // The default name is stored before the custom file is removed. If storing fails, the file
    // stays and the settings still point to an existing ringtone.
    if (!changeStoredSettings(m_settings, label, [](Settings &s) {
            s.notificationsAndSoundsSettings.ringtoneFileName = settings_rules::defaultRingtoneFileName();
        }))
        return;
    try {
        // The default ringtone itself is never passed to remove.
        if (custom != settings_rules::defaultRingtoneFileName())
            m_ringtones->remove(custom);
    } catch (...) {
        // A failed removal is only logged: the default is already stored, so the page still
        // switches to it below.
        log().e(label, std::current_exception());
    }
    NotificationsAndSoundsSettingsState copy = next();
    copy.ringtoneFileName = settings_rules::defaultRingtoneFileName();
    emit(copy);
}

} // namespace merrow
