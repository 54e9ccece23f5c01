/*
 * Builds the page for audio devices, the ringtone and messenger notifications. It draws on two
 * controllers: device lists and choices belong to the main one, while volume, ringtone file and
 * notifications belong to the page's own. render runs on the page controller's states and also
 * refreshes the devices from the main controller's current state. Translated texts are set apart
 * from construction, in retranslate, so that a language change can repeat that step.
 */
#include "views/settings/notifications_and_sounds_settings_view.h"

#include "bloc/core/core_bloc.h"
#include "bloc/settings/settings_rules.h"
#include "core/translations.h"
#include "models/helpers/str_helper.h"
#include "ui/notifications/snack_bar.h"
#include "ui/painting/app_icons.h"
#include "ui/painting/svg_picture.h"
#include "ui/styles.h"
#include "ui/widgets/tr_label.h"
#include "views/settings/settings_widgets.h"

#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace merrow {

namespace {

const QColor kVolumeGreen = QColor::fromRgba(0xFF5FC464);

// A missing list gives no labels, just like an empty one. The order is kept, since rows are later
// used as indexes into the device list.
QStringList labels(const std::optional<QList<AudioDevice>> &devices)
{
    QStringList list;
    if (devices)
        for (const AudioDevice &device : *devices)
            list << device.label;
    return list;
}

// The list's entries and selection from the main controller's state; disabled, showing
// "Unknown", while the list is missing or empty.
void showDevices(SettingsChoiceList *list, const std::optional<QList<AudioDevice>> &devices,
                 const std::optional<AudioDevice> &selected)
{
    // The placeholder is not a device, so the list is disabled to keep it from being chosen.
    if (!devices || devices->isEmpty()) {
        list->setEntries({tr("Unknown")});
        list->select(0);
        list->setEnabled(false);
        return;
    }
    list->setEntries(labels(devices));
    // indexOf gives -1 for a selected device that is no longer in the list, the same value as for
    // no selection, so no device is marked.
    list->select(selected ? int(devices->indexOf(*selected)) : -1);
    list->setEnabled(true);
}

} // namespace

// Cancelling the dialog yields an empty path, which is returned as no value so that callers need
// not test for an empty string.
std::optional<QString> NotificationsAndSoundsSettingsView::pickAudioFile(QWidget *parent)
{
    const QString path = QFileDialog::getOpenFileName(
        parent, tr("Choose file"), QString(),
        tr("Audio files") + QStringLiteral(" (*.mp3 *.wav *.ogg *.oga *.opus *.flac *.m4a *.aac)"));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

// Creates the widgets first, then sets their texts, and subscribes last, because render and
// retranslate use the widgets without checking them.
NotificationsAndSoundsSettingsView::NotificationsAndSoundsSettingsView(
    BlocHandle<NotificationsAndSoundsSettingsBloc> bloc, QPointer<CoreBloc> core,
    std::function<void()> returnButtonHandler, PickFile pickFile, QWidget *parent)
    : QWidget(parent), m_bloc(std::move(bloc)), m_core(std::move(core)), m_pickFile(std::move(pickFile))
{
    setObjectName(routeName());
    NotificationsAndSoundsSettingsBloc *controller = m_bloc.get();
    m_page = SettingsPage::fill(this, QStringLiteral("Notifications and sounds"), std::move(returnButtonHandler));

    // Devices: the main controller's lists; a choice goes to it, which selects and stores it.
    QWidget *devices = settingsSection(QStringLiteral("defaultAudioDevicesSection"));
    QVBoxLayout *devicesColumn = sectionColumn(devices);
    devicesColumn->addWidget(settingsLabel(QStringLiteral("Devices"), SettingsText::title, devices));
    QPointer<CoreBloc> target = m_core;
    // Makes the handler for one direction: choose(true) serves the inputs and choose(false) the
    // outputs. The handler captures a guarded pointer by value, so it outlives this constructor
    // and does nothing once the main controller is gone.
    const auto choose = [target](bool input) {
        return [target, input](int index) {
            if (!target)
                return;
            const CoreState &state = target->state();
            const auto &list = input ? state.listAudioInputDevices : state.listAudioOutputDevices;
            // The list is read again at the click and may have become shorter than the one on
            // screen; a row past its end is ignored.
            if (!list || index >= list->size())
                return;
            if (input)
                target->add(CoreUpdateAudioInputEvent{list->at(index)});
            else
                target->add(CoreUpdateAudioOutputEvent{list->at(index)});
        };
    };
    devicesColumn->addWidget(settingsLabel(QStringLiteral("Audio input device"), SettingsText::subTitle, devices));
    // Starts without entries; renderDevices fills it from the main controller's state.
    m_inputs = new SettingsChoiceList({}, false, choose(true), devices);
    m_inputs->setObjectName(QStringLiteral("audioInput"));
    devicesColumn->addWidget(m_inputs, 0, Qt::AlignLeft);
    devicesColumn->addWidget(settingsLabel(QStringLiteral("Audio output device"), SettingsText::subTitle, devices));
    m_outputs = new SettingsChoiceList({}, false, choose(false), devices);
    m_outputs->setObjectName(QStringLiteral("audioOutput"));
    devicesColumn->addWidget(m_outputs, 0, Qt::AlignLeft);
    m_page->addSection(devices);

    QWidget *sounds = settingsSection(QStringLiteral("callVolumeLevelSection"));
    QVBoxLayout *soundsColumn = sectionColumn(sounds);
    soundsColumn->addWidget(settingsLabel(QStringLiteral("Volume settings"), SettingsText::title, sounds));
    soundsColumn->addWidget(settingsLabel(QStringLiteral("Ringtone volume"), SettingsText::subTitle, sounds));
    auto *volumeRow = new QHBoxLayout;
    auto *bell = new SvgPicture(AppPicture{AppIcons::icon(QStringLiteral("notifications")), QSizeF(24, 24)}, sounds);
    bell->setTint(kVolumeGreen);
    volumeRow->addWidget(bell);
    m_volume = new QSlider(Qt::Horizontal, sounds);
    m_volume->setObjectName(QStringLiteral("ringtoneVolume"));
    m_volume->setRange(0, 100);
    m_volume->setSingleStep(settings_rules::kVolumeStep);
    m_volume->setPageStep(settings_rules::kVolumeStep);
    m_volume->setTickInterval(settings_rules::kVolumeStep);
    // The handle and the filled part share %1, which a single argument replaces in both places; %2
    // colours the rest of the groove.
    m_volume->setStyleSheet(QStringLiteral("QSlider::sub-page:horizontal { background: %1; border-radius: 2px; }"
                                           "QSlider::add-page:horizontal { background: %2; border-radius: 2px; }"
                                           "QSlider::groove:horizontal { height: 4px; }"
                                           "QSlider::handle:horizontal { background: %1; width: 16px; "
                                           "margin: -6px 0; border-radius: 8px; }")
                                .arg(kVolumeGreen.name(), palette::lightGreen.name()));
    volumeRow->addWidget(m_volume, 1);
    m_volumeLabel = new QLabel(sounds);
    m_volumeLabel->setObjectName(QStringLiteral("ringtoneVolumeLabel"));
    volumeRow->addWidget(m_volumeLabel);
    soundsColumn->addLayout(volumeRow);
    // Every step of a move is stored; letting go plays a preview at the new volume.
    connect(m_volume, &QSlider::valueChanged, this, [this, controller](int value) {
        const int step = settings_rules::kVolumeStep;
        // Rounds to the nearest step in integer arithmetic. With a step of 10, 47 gives (47 + 5) /
        // 10 * 10 = 50, and 44 gives 40. The clamp matters when the step does not divide 100: with
        // a step of 8, 100 would round to 104.
        const int snapped = std::clamp((value + step / 2) / step * step, 0, 100);
        if (snapped != value) {
            // Moving the handle to the rounded value would emit valueChanged again from inside its
            // own handler, so signals are blocked for this one call.
            const QSignalBlocker blocker(m_volume);
            m_volume->setValue(snapped);
        }
        // Dragging passes through many values that round to the same step; comparing with the
        // stored position avoids storing it again.
        if (snapped != settings_rules::volumeSliderPosition(controller->state().ringtoneVolumeLevel))
            controller->add(ChangeRingtoneVolumeLevelEvent{double(snapped)});
    });
    // The signal comes from letting go of a dragged handle, so changes made with the keyboard are
    // stored without a preview.
    connect(m_volume, &QSlider::sliderReleased, this, [controller] { controller->add(PlayRingtoneEvent{}); });

    soundsColumn->addWidget(settingsLabel(QStringLiteral("Ringtone file"), SettingsText::subTitle, sounds));
    auto *fileRow = new QHBoxLayout;
    auto *choose_ = new QPushButton(sounds);
    m_choose = choose_;
    choose_->setObjectName(QStringLiteral("chooseFile"));
    choose_->setCursor(Qt::PointingHandCursor);
    choose_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                          "border-radius: 4px; padding: 6px 12px; }")
                               .arg(palette::green.name()));
    // The event is sent even when nothing was picked or no picker was given; it then carries no
    // path, and the controller receives it in that form.
    connect(choose_, &QPushButton::clicked, this, [this, controller] {
        const std::optional<QString> picked = m_pickFile ? m_pickFile(this) : std::nullopt;
        controller->add(UploadRingtoneEvent{picked});
    });
    fileRow->addWidget(choose_);
    m_fileName = new QLabel(sounds);
    m_fileName->setObjectName(QStringLiteral("ringtoneFileName"));
    m_fileName->setTextFormat(Qt::PlainText);
    fileRow->addWidget(m_fileName);
    m_reset = new QToolButton(sounds);
    m_reset->setObjectName(QStringLiteral("useDefaultRingtone"));
    m_reset->setAutoRaise(true);
    m_reset->setIcon(tintedIcon(QStringLiteral("cancel"), palette::grey));
    m_reset->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; padding: 0; }"));
    connect(m_reset, &QToolButton::clicked, this, [controller] { controller->add(UseDefaultRingtoneEvent{}); });
    fileRow->addWidget(m_reset);
    fileRow->addStretch();
    soundsColumn->addLayout(fileRow);

    auto *divider = new QFrame(sounds);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #1F000000;"));
    soundsColumn->addWidget(divider);
    soundsColumn->addWidget(settingsLabel(QStringLiteral("Notifications settings"), SettingsText::title, sounds));
    soundsColumn->addWidget(settingsLabel(QStringLiteral("Messengers"), SettingsText::subTitle, sounds));
    m_push = new SettingsCheckBox(
        QStringLiteral("Enable push notification"),
        [controller](bool on) { controller->add(ChangeMessengerPushNotificationEvent{on}); }, sounds);
    m_push->setObjectName(QStringLiteral("messengerPush"));
    soundsColumn->addWidget(m_push);
    m_page->addSection(sounds);

    // Fonts and the icon size depend on the window's width, and so does the length of the
    // shortened file name. The name is taken from the state again because the label may hold only
    // a cut version.
    followWindowWidth(this, [this, choose_](double w) {
        styles::getTextStyleForSettingsSubTitle(w).apply(m_volumeLabel);
        styles::getTextStyleForSettingsSubTitle(w).apply(m_fileName);
        choose_->setFont(styles::getTextStyleForSettingsBtn(w).font);
        const int icon = int(styles::getSizeIconSize(w));
        m_reset->setIconSize(QSize(icon, icon));
        showFileName(m_bloc->state().ringtoneFileName);
    });
    // The choose button has no text and the reset button no tooltip until this call.
    retranslate();
    bindView(this, controller, [this](const NotificationsAndSoundsSettingsState &state) { render(state); });
    // States without an error message are ignored. The text is copied and the alert postponed to
    // the event loop, by which time the state reference may be invalid; the guarded pointer covers
    // a page closed in between.
    listenBloc(this, controller, [this](const NotificationsAndSoundsSettingsState &state) {
        if (state.errorMessage.isEmpty())
            return;
        QPointer<QWidget> context(this);
        const QString text = state.errorMessage;
        QTimer::singleShot(0, this, [context, text] {
            if (context)
                new SnackBarAlert(context, text);
        });
    });
}

NotificationsAndSoundsSettingsView::~NotificationsAndSoundsSettingsView() = default;

// Without the main controller, both lists fall back to the disabled placeholder. Otherwise they
// reflect its state at the time of this call.
void NotificationsAndSoundsSettingsView::renderDevices()
{
    if (!m_core) {
        showDevices(m_inputs, std::nullopt, std::nullopt);
        showDevices(m_outputs, std::nullopt, std::nullopt);
        return;
    }
    const CoreState &core = m_core->state();
    showDevices(m_inputs, core.listAudioInputDevices, core.selectedAudioInput);
    showDevices(m_outputs, core.listAudioOutputDevices, core.selectedAudioOutput);
}

void NotificationsAndSoundsSettingsView::render(const NotificationsAndSoundsSettingsState &state)
{
    ++m_renders;
    renderDevices();
    {
        // The value comes from the controller, so it must not pass through the valueChanged
        // handler and return as a user's change.
        const QSignalBlocker blocker(m_volume);
        m_volume->setValue(settings_rules::volumeSliderPosition(state.ringtoneVolumeLevel));
    }
    m_volumeLabel->setText(settings_rules::volumeLabel(state.ringtoneVolumeLevel));
    showFileName(state.ringtoneFileName);
    // Resetting makes sense only while another file is in use, so the button is hidden when the
    // name equals the default.
    m_reset->setVisible(state.ringtoneFileName != settings_rules::defaultRingtoneFileName());
    m_push->showChecked(state.isMessengerPushNotificationEnabled);
}

// Shortens the name to a length derived from the window, and keeps the full name within reach as
// the tooltip.
void NotificationsAndSoundsSettingsView::showFileName(const QString &name)
{
    m_fileName->setText(StrHelper::ellipsis(styles::getEllipsisLengthFile(this), name));
    m_fileName->setToolTip(name);
}

// Sets the texts that this class translates itself. The devices are refreshed too, because their
// "Unknown" placeholder is stored as translated text.
void NotificationsAndSoundsSettingsView::retranslate()
{
    static_cast<QPushButton *>(m_choose)->setText(tr("Choose file") + QStringLiteral(" ..."));
    m_reset->setToolTip(tr("the default ringtone will be used"));
    renderDevices();
}

void NotificationsAndSoundsSettingsView::changeEvent(QEvent *event)
{
    // The base class handles the event first; only a language change needs the texts set again.
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

} // namespace merrow
