#pragma once

#include "bloc/bloc.h"
#include "bloc/settings/notifications_and_sounds_settings_bloc.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QSlider;
class QToolButton;

namespace merrow {

class CoreBloc;
class SettingsCheckBox;
class SettingsChoiceList;
class SettingsPage;

// "Notifications and sounds": the audio devices (the main controller's lists and selection), the
// ringtone volume with a preview on release, the ringtone file, and messenger push notifications.
class NotificationsAndSoundsSettingsView : public QWidget {
    Q_OBJECT
public:
    static QString routeName() { return QStringLiteral("NotificationsAndSoundsSettingsView"); }

    // Asks the manager for one audio file; none when cancelled.
    using PickFile = std::function<std::optional<QString>(QWidget *parent)>;
    // The open-file dialog for one audio file.
    static std::optional<QString> pickAudioFile(QWidget *parent);

    NotificationsAndSoundsSettingsView(BlocHandle<NotificationsAndSoundsSettingsBloc> bloc, QPointer<CoreBloc> core,
                                       std::function<void()> returnButtonHandler, PickFile pickFile = pickAudioFile,
                                       QWidget *parent = nullptr);
    ~NotificationsAndSoundsSettingsView() override;

    NotificationsAndSoundsSettingsBloc &bloc() { return *m_bloc; }
    SettingsPage *page() const { return m_page; }
    SettingsChoiceList *inputDevices() const { return m_inputs; }
    SettingsChoiceList *outputDevices() const { return m_outputs; }
    QSlider *volume() const { return m_volume; }
    QLabel *volumeLabel() const { return m_volumeLabel; }
    QWidget *chooseFile() const { return m_choose; }
    QLabel *fileName() const { return m_fileName; }
    QToolButton *resetRingtone() const { return m_reset; }
    SettingsCheckBox *push() const { return m_push; }
    // How many times the page showed a new state (tests check what does not rebuild it).
    int renders() const { return m_renders; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void render(const NotificationsAndSoundsSettingsState &state);
    void renderDevices();
    void showFileName(const QString &name);
    void retranslate();

    BlocHandle<NotificationsAndSoundsSettingsBloc> m_bloc;
    QPointer<CoreBloc> m_core;
    PickFile m_pickFile;
    SettingsPage *m_page;
    SettingsChoiceList *m_inputs;
    SettingsChoiceList *m_outputs;
    QSlider *m_volume;
    QLabel *m_volumeLabel;
    QWidget *m_choose;
    QLabel *m_fileName;
    QToolButton *m_reset;
    SettingsCheckBox *m_push;
    int m_renders = 0;
};

} // namespace merrow
