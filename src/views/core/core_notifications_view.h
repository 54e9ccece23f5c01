#pragma once

#include "bloc/core/core_bloc.h"
#include "bloc/core/core_top_menu.h"
#include "bloc/voip/voip_bloc.h"
#include "core/clock.h"

#include <QWidget>

#include <array>
#include <chrono>

class QGraphicsOpacityEffect;
class QLabel;

namespace merrow {

class UrlLauncher;

// Shows or hides one banner by fading it in or out; a hidden banner takes no room. The fades run
// on the given time source.
class BannerSwitcher : public QWidget {
    Q_OBJECT
public:
    BannerSwitcher(QWidget *banner, Millis fadeIn, Millis fadeOut, TimeSource time, QWidget *parent = nullptr);
    void setShown(bool shown);
    bool isShown() const { return m_shown; }
    // The banner's opacity now: 0 hidden, 1 fully shown.
    double opacity() const { return m_opacity; }
    bool isFading() const { return m_fade.isActive(); }
    QWidget *banner() const { return m_banner; }

private:
    void step();
    void apply(double opacity);

    QWidget *m_banner;
    Millis m_in;
    Millis m_out;
    TimeSource m_time;
    QGraphicsOpacityEffect *m_effect;
    bool m_shown = false;
    double m_opacity = 0;
    double m_from = 0;
    Millis m_started{0};
    Timer m_fade;
    Timer m_end; // the fade's last step, exactly at its end
};

// The full-width version banner: its colour tells the severity; "by link" opens the download page.
class NewVersionBanner : public QWidget {
    Q_OBJECT
public:
    NewVersionBanner(QString downloadUrl, UrlLauncher &launcher, QWidget *parent = nullptr);
    void setSeverity(NewVersionSeverity severity);
    QColor color() const { return m_color; }
    QLabel *textLabel() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    QColor m_color;
    QLabel *m_text;
};

// The banners between the header and the call bars: the SIP server, the internet and the audio
// devices in one strip, stacked in that order where a later one covers an earlier one, and the new
// version's banner in a strip of its own below them, so that both can be seen. It also
// turns the settings-upload result and a failed audio-device change into one snack bar each.
class CoreNotificationsView : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kQuick{100};
    static constexpr Millis kSlow{2'000};

    CoreNotificationsView(CoreBloc &core, VoIPBloc &voip, TimeSource time, QString downloadUrl, UrlLauncher &launcher,
                          QWidget *parent = nullptr);
    BannerSwitcher *switcher(CoreBanner banner) const { return m_switchers.at(static_cast<std::size_t>(banner)); }
    NewVersionBanner *versionBanner() const { return m_version; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    void announce(const CoreState &state);
    void place();
    // The height of the fault banners' strip, or of the version banner's, on screen now.
    int stripHeight(bool versionStrip) const;

    CoreBloc &m_core;
    VoIPBloc &m_voip;
    NewVersionBanner *m_version;
    std::array<BannerSwitcher *, 4> m_switchers{};
};

} // namespace merrow
