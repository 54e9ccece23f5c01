#pragma once

#include "bloc/core/core_bloc.h"
#include "core/clock.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

namespace merrow {

class UrlLauncher;

// The white sheet over the whole window that asks for a critical update: it slides up from the
// bottom, offers "Update" (opens the download page and closes) and "Later", and closes when
// dragged down or on Escape.
class UpdateSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kSlide{1'000};

    // `messages`: the page that shows a link that could not be opened (the sheet is gone by then).
    UpdateSheet(QWidget *window, QWidget *messages, QString downloadUrl, UrlLauncher &launcher, TimeSource time);
    // Slides out and deletes itself.
    void dismiss();
    bool isClosing() const { return m_closing; }
    bool isSliding() const { return m_slide.isActive(); }

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void slideTo(int offset);
    void place();

    TimeSource m_time;
    Timer m_slide;
    Timer m_slideEnd;
    int m_offset;    // how far below its place the sheet is now
    int m_from = 0;  // the offset the running slide started at
    int m_target = 0;
    Millis m_started{0};
    bool m_closing = false;
    std::optional<int> m_dragStart;
};

// Raises the update sheet after every version check that reports a critical update (one sheet at
// a time on screen). Shows nothing itself.
class NeedToUpdateNotificationModal : public QWidget {
    Q_OBJECT
public:
    NeedToUpdateNotificationModal(CoreBloc &core, QString downloadUrl, UrlLauncher &launcher, TimeSource time,
                                  QWidget *parent = nullptr);
    // The sheet on screen, if any.
    UpdateSheet *sheet() const { return m_sheet; }
    // How many sheets were raised so far.
    int raised() const { return m_raised; }

private:
    void build(const CoreState &state);

    QString m_downloadUrl;
    UrlLauncher &m_launcher;
    TimeSource m_time;
    QDateTime m_lastCheck;
    QPointer<UpdateSheet> m_sheet;
    int m_raised = 0;
};

} // namespace merrow
