#pragma once

#include "bloc/core/core_bloc.h"
#include "bloc/voip/voip_bloc.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace merrow {

// The confirmation of a close request while signed in: "Yes" ends all calls and confirms, "No"
// cancels. Escape answers "No"; a click outside does nothing.
class CoreCloseAppDialog : public QDialog {
    Q_OBJECT
public:
    CoreCloseAppDialog(std::function<void()> onYes, std::function<void()> onNo, QWidget *parent);

    static constexpr int radius = 12;

protected:
    void reject() override;
    // A rounded white card with a thin border; a mask cuts the corners, so no compositor is needed.
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::function<void()> m_onNo;
};

// Turns the main controller's close request into the confirmation dialog, and ends the program
// (`closeApp`) once the close is confirmed and no call is left, whichever comes second. Shows
// nothing itself.
class CoreCloseAppDialogView : public QWidget {
    Q_OBJECT
public:
    CoreCloseAppDialogView(CoreBloc &core, VoIPBloc &voip, std::function<void()> closeApp, QWidget *parent = nullptr);

    bool isDialogShown() const { return m_isDialogShown; }
    CoreCloseAppDialog *dialog() const { return m_dialog; }
    // Opens the dialog over the window.
    void showDialogWindow();

private:
    void build();

    CoreBloc &m_core;
    VoIPBloc &m_voip;
    std::function<void()> m_closeApp;
    bool m_isDialogShown = false;
    bool m_closing = false;
    bool m_lastClose = false;
    bool m_lastConfirmed = false;
    QPointer<CoreCloseAppDialog> m_dialog;
};

} // namespace merrow
