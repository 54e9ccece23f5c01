/*
 * Turns the main controller's state and the SIP transport status into fading banners, and one-time
 * results into snack bars. A change in either state runs render(), which asks visibleBanners()
 * what to show and tells the switchers. A switcher moves its banner's opacity along a clock and
 * hides itself once a fade-out ends. Its show and hide events come back through the event filter,
 * which queues place() to set the strips' geometry and the view's height. The switchers must stand
 * in m_switchers in CoreBanner's order, because switcher() uses the enum's value as the index.
 */
#include "views/core/core_notifications_view.h"

#include "core/translations.h"
#include "ui/notifications/snack_bar.h"
#include "ui/notifications/top_notification.h"
#include "ui/painting/app_icons.h"
#include "ui/painting/svg_picture.h"
#include "ui/styles.h"
#include "ui/uri_helper.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace merrow {

namespace {

// A step works out the opacity from the elapsed time, so a late or lost tick makes a fade coarser
// but not longer.
constexpr Millis kFrame{16};

} // namespace

// Takes the banner over as its child and starts explicitly hidden, so showing the parent does not
// bring it up; setShown(true) does.
BannerSwitcher::BannerSwitcher(QWidget *banner, Millis fadeIn, Millis fadeOut, TimeSource time, QWidget *parent)
    : QWidget(parent), m_banner(banner), m_in(fadeIn), m_out(fadeOut), m_time(time),
      m_effect(new QGraphicsOpacityEffect(this))
{
    banner->setParent(this);
    m_effect->setOpacity(0);
    banner->setGraphicsEffect(m_effect);
    hide();
}

void BannerSwitcher::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    m_from = m_opacity;
    m_started = m_time.clock->steadyNow();
    // Shown before the first step, as a hidden widget would paint nothing of the fade-in; hiding
    // is left to step(), at the end of the fade-out.
    if (shown)
        show();
    m_fade.cancel();
    m_end.cancel();
    step();
    if (shown ? m_opacity >= 1 : m_opacity <= 0)
        return;
    m_fade = m_time.timers->periodic(kFrame, this, [this] { step(); });
    // The frames need not land on the end: a 100 ms fade has ticks at 96 and 112 ms, and this shot
    // finishes it at 100 ms.
    m_end = m_time.timers->singleShot(shown ? m_in : m_out, this, [this] { step(); });
}

// Runs for both timers and directly from setShown(). The first call that finds the time used up
// sets the final opacity, cancels both timers and, after a fade-out, hides the switcher.
void BannerSwitcher::step()
{
    const Millis duration = m_shown ? m_in : m_out;
    const double target = m_shown ? 1.0 : 0.0;
    // A duration of zero or less counts as finished at once, which also avoids dividing by zero.
    // The cap at 1 keeps a late tick from overshooting the target.
    const double done = duration.count() <= 0
        ? 1.0
        : std::min(1.0, double((m_time.clock->steadyNow() - m_started).count()) / double(duration.count()));
    apply(m_from + (target - m_from) * done);
    if (done < 1.0)
        return;
    m_fade.cancel();
    m_end.cancel();
    if (!m_shown)
        hide();
}

void BannerSwitcher::apply(double opacity)
{
    m_opacity = opacity;
    m_effect->setOpacity(opacity);
}

// The link's handler keeps the launcher by reference, so the launcher must outlive this banner.
NewVersionBanner::NewVersionBanner(QString downloadUrl, UrlLauncher &launcher, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("newVersionBanner"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    auto *icon = new SvgPicture(AppPicture{AppIcons::icon(QStringLiteral("system_update_alt")), QSizeF(18, 18)}, this);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setTint(QColor(Qt::white));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("text"));
    m_text->setTextFormat(Qt::RichText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    QPalette p = m_text->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    m_text->setPalette(p);
    followWindowWidth(m_text, [label = m_text](double w) { label->setFont(styles::roboto(styles::getFontSizeMedium(w))); });
    // The link's own target is ignored: the text carries the placeholder href "download", and the
    // address comes from downloadUrl.
    connect(m_text, &QLabel::linkActivated, this, [this, downloadUrl, &launcher](const QString &) {
        UriHelper::launch(this, downloadUrl, launcher);
    });
    row->addWidget(m_text, 1);
    retranslate();
}

void NewVersionBanner::setSeverity(NewVersionSeverity severity)
{
    if (severity == NewVersionSeverity::none)
        return; // a banner on its way out keeps its colour
    m_color = newVersionColor(severity);
    update();
}

// The translations are escaped because the label reads its text as rich text, where a "<" or "&"
// in them would be taken as markup.
void NewVersionBanner::retranslate()
{
    m_text->setText(tr("There is a newer version available for downloading").toHtmlEscaped()
                    + QStringLiteral(" <a href=\"download\" style=\"color:white; text-decoration:underline\">")
                    + tr("by link").toHtmlEscaped() + QStringLiteral("</a>"));
}

void NewVersionBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_color);
}

void NewVersionBanner::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

CoreNotificationsView::CoreNotificationsView(CoreBloc &core, VoIPBloc &voip, TimeSource time, QString downloadUrl,
                                             UrlLauncher &launcher, QWidget *parent)
    : QWidget(parent), m_core(core), m_voip(voip)
{
    setObjectName(QStringLiteral("CoreNotificationsView"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    const QColor warning = QColor::fromRgba(0xFFCC561E);
    auto *pbx = new TopNotification(QStringLiteral("Unable to establish connection with PBX servers"),
                                    QStringLiteral("phonelink_off"), warning);
    pbx->setObjectName(QStringLiteral("pbxBanner"));
    auto *internet =
        new TopNotification(QStringLiteral("No internet connection"), QStringLiteral("cloud_off"), warning);
    internet->setObjectName(QStringLiteral("internetBanner"));
    m_version = new NewVersionBanner(std::move(downloadUrl), launcher);
    auto *audio = new TopNotification(QStringLiteral("The speakers or microphone are not detected or are not working"),
                                      QStringLiteral("mic_off_rounded"), QColor::fromRgba(0xFFB3261E));
    audio->setObjectName(QStringLiteral("audioBanner"));
    // Besides the lookup, the stacking hangs on this order: a child created later is drawn over an
    // earlier one. The internet banner alone enters slowly and leaves fast, so an outage of 200 ms
    // brings it to opacity 0.1 and it is gone 100 ms later.
    m_switchers = {
        new BannerSwitcher(pbx, kQuick, kSlow, time, this),
        new BannerSwitcher(internet, kSlow, kQuick, time, this),
        new BannerSwitcher(m_version, kQuick, kSlow, time, this),
        new BannerSwitcher(audio, kQuick, kSlow, time, this),
    };
    // Installed before the bindings below, so that no show event caused by render() is missed.
    for (BannerSwitcher *switcher : m_switchers)
        switcher->installEventFilter(this);

    bindView(this, &core, [this](const CoreState &) { render(); });
    bindView(this, &voip, [this](const VoIPState &) { render(); });
    listenBloc(this, &core, [this](const CoreState &state) { announce(state); });
}

// Reads both states afresh, so it does not matter which one changed. The severity goes in before
// setShown(), so the version banner starts its fade in the right colour.
void CoreNotificationsView::render()
{
    const CoreState &core = m_core.state();
    const CoreBanners shown = visibleBanners(core, m_voip.state().kamailioTransportStatus);
    m_version->setSeverity(core.newVersionSeverity);
    for (CoreBanner banner : {CoreBanner::pbx, CoreBanner::internet, CoreBanner::newVersion, CoreBanner::audio})
        switcher(banner)->setShown(shown.shows(banner));
}

// The snack bars are built from the event loop, after this state change has been dealt with. With
// the view as the timer's context, a queued one is dropped if the view is destroyed first.
void CoreNotificationsView::announce(const CoreState &state)
{
    // Each result is seen in one new state only: the reset follows at once, and a later state no
    // longer carries it.
    QPointer<QWidget> context(this);
    if (state.isSaveSettingsToCloudSuccess) {
        // Copied out, as the state reference may no longer be valid when the queued lambda runs.
        const bool success = *state.isSaveSettingsToCloudSuccess;
        QTimer::singleShot(0, this, [context, success] {
            if (success)
                new SnackBarInfo(context, tr("Settings saved successfully"));
            else
                new SnackBarAlert(context, tr("Oops! Something went wrong while saving the settings"));
        });
        m_core.add(CoreResetSaveSettingsToCloudSuccessEvent{});
    }
    if (state.isSelectAudioDeviceError) {
        QTimer::singleShot(0, this, [context] {
            new SnackBarAlert(context, tr("An error occurred while changing one of the audio devices"));
        });
        m_core.add(CoreResetSaveSettingsToCloudSuccessEvent{});
    }
    if (state.isAppStatusReportFailed) {
        QTimer::singleShot(
            0, this, [context] { new SnackBarAlert(context, tr("Your status could not be updated. Trying again.")); });
    }
}

int CoreNotificationsView::stripHeight(bool versionStrip) const
{
    // As high as the tallest banner of the strip on screen; nothing when none is.
    int h = 0;
    for (BannerSwitcher *each : m_switchers) {
        // isHidden() rather than isVisible(): it stays false for a banner that is due to show
        // while the window is not up yet, and throughout a fade-out, so the room is kept until the
        // fade ends.
        if (each->isHidden() || (each == switcher(CoreBanner::newVersion)) != versionStrip)
            continue;
        // Wrapped text needs more height at a smaller width. A banner whose height does not depend
        // on its width returns -1 here and falls back to its size hint.
        const int forWidth = each->banner()->heightForWidth(width());
        h = std::max(h, forWidth > 0 ? forWidth : each->banner()->sizeHint().height());
    }
    return h;
}

QSize CoreNotificationsView::sizeHint() const
{
    return {0, stripHeight(false) + stripHeight(true)};
}

// With faults 40 high and a version notice 30 high, the notice starts at y 40 and the view is 70
// high; without a fault the notice moves up to y 0.
void CoreNotificationsView::place()
{
    // The faults share the upper strip (a later one covers an earlier one); the version notice has
    // the strip below, so a fault is never hidden under it.
    const int faults = stripHeight(false);
    const int version = stripHeight(true);
    for (BannerSwitcher *each : m_switchers) {
        const bool versionStrip = each == switcher(CoreBanner::newVersion);
        const int h = versionStrip ? version : faults;
        each->setGeometry(0, versionStrip ? faults : 0, width(), h);
        // The banner fills its strip even when its own text needs less, so a one-line fault on top
        // still covers a taller one beneath it.
        each->banner()->setGeometry(0, 0, width(), h);
    }
    // A new height can lead back here through resizeEvent(); the second pass finds the same
    // heights for the same width, so it settles.
    setFixedHeight(faults + version);
}

void CoreNotificationsView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

// Watches the switchers. Placing waits for the event loop, so no geometry changes in the middle of
// a show or hide. The events themselves are passed on.
bool CoreNotificationsView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
        QTimer::singleShot(0, this, [this] { place(); });
    return QWidget::eventFilter(watched, event);
}

} // namespace merrow
