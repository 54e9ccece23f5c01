#pragma once

#include "bloc/core/core_bloc.h"
#include "bloc/core/core_top_menu.h"

#include <QAbstractButton>
#include <QFrame>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace merrow {

class CoreTopMenuPopup;

// The placeholder user picture in a round 40 x 40 frame with a 2-pixel ring in `ringColor`.
class RingedAvatar : public QWidget {
    Q_OBJECT
public:
    explicit RingedAvatar(QWidget *parent = nullptr);
    QColor ringColor() const { return m_ring; }
    void setRingColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_ring;
};

// The top menu: the ringed avatar as its button, opening the drop-down list of CoreTopMenu.
class CoreTopMenuButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(AppStatus)> setStatus;
        std::function<void()> openSettings;
        std::function<void()> openSupport;
        std::function<void()> openAbout;
        std::function<void()> logout;
        std::function<void()> openDebug;
    };
    CoreTopMenuButton(bool debugMode, Actions actions, QWidget *parent = nullptr);

    // Rebuilt from every new state: the ring, the profile line and the status icons.
    void render(const CoreState &state);
    void openMenu();
    // The drop-down list while it is open.
    CoreTopMenuPopup *menu() const { return m_menu; }
    RingedAvatar *avatar() const { return m_avatar; }
    // Performs the selection of `item`.
    void onChanged(const CoreTopMenuItem &item);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_debugMode;
    Actions m_actions;
    RingedAvatar *m_avatar;
    QPointer<CoreTopMenuPopup> m_menu;
    std::optional<CoreState> m_state;
};

// The drop-down list: 250 pixels wide, rounded, with a shadow. Each selectable line is a button
// named "menuItem" whose property "key" is its item's key.
class CoreTopMenuPopup : public QFrame {
    Q_OBJECT
public:
    CoreTopMenuPopup(const std::vector<CoreTopMenuItem> &items, const CoreState &state,
                     std::function<void(const CoreTopMenuItem &)> onSelected, QWidget *parent = nullptr);
    // The selectable line of `key`, or null.
    QAbstractButton *item(const QString &key) const;
    QStringList keys() const;
    QLabel *profileName() const { return m_name; }
    QLabel *profileStatus() const { return m_status; }
    static constexpr int menuWidth = 250;
    static constexpr int nameWidth = 165;
    // The shadow's room around the card, and the card's corners.
    static constexpr int shadow = 10;
    static constexpr int radius = 8;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_backdrop;
    QLabel *m_name = nullptr;
    QLabel *m_status = nullptr;
};

// The header of the main page, 50 pixels high: the top menu and the title of the current page. It
// follows the state's language: on a change it switches the translation tables and lands on the
// dialer.
class CoreHeaderView : public QWidget {
    Q_OBJECT
public:
    CoreHeaderView(CoreBloc &core, bool debugMode, std::function<void(const QString &)> switchLanguage,
                   CoreTopMenuButton::Actions actions, QWidget *parent = nullptr);

    CoreTopMenuButton *menuButton() const { return m_menu; }
    QLabel *title() const { return m_title; }
    static constexpr int height = 50;

protected:
    void changeEvent(QEvent *event) override;

private:
    void render(const CoreState &state);

    CoreBloc &m_core;
    std::function<void(const QString &)> m_switchLanguage;
    CoreTopMenuButton *m_menu;
    QLabel *m_title;
    std::optional<CoreState> m_previous;
    std::optional<CoreState> m_current;
};

} // namespace merrow
