#pragma once

#include "bloc/core/core_bloc.h"
#include "bloc/voip/voip_bloc.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace merrow {

// The confirmation of a close request while signed in: "Yes" ends all calls and confirms, "No"
// cancels. Escape, a close by the window manager or hiding it in any other way answer "No"; a
// click outside does nothing. Each dialog answers once.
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
    void hideEvent(QHideEvent *event) override;

private:
    void answerNo();

    std::function<void()> m_onYes;
    std::function<void()> m_onNo;
    bool m_answered = false;
};

// Turns the main controller's close request into the confirmation dialog, and ends the program
// (`closeApp`) once the close is confirmed and no call is left, whichever comes second. Every close
// request shows the dialog unless it is on screen, however the last one went; an answer from a
// dialog that is no longer the current one changes nothing. Shows nothing itself.
class CoreCloseAppDialogView : public QWidget {
    Q_OBJECT
public:
    CoreCloseAppDialogView(CoreBloc &core, VoIPBloc &voip, std::function<void()> closeApp, QWidget *parent = nullptr);

    bool isDialogShown() const { return m_dialog && m_dialog->isVisible(); }
    CoreCloseAppDialog *dialog() const { return m_dialog; }
    // Opens the dialog over the window.
    void showDialogWindow();

private:
    void build();

    CoreBloc &m_core;
    VoIPBloc &m_voip;
    std::function<void()> m_closeApp;
    bool m_closing = false;
    quint64 m_dialogs = 0; // dialogs made so far: the last one is the current one
    int m_lastRequests = 0;
    bool m_lastClose = false;
    bool m_lastConfirmed = false;
    QPointer<CoreCloseAppDialog> m_dialog;
};

} // namespace merrow
