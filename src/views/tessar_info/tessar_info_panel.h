#pragma once

#include "bloc/bloc.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <variant>

class QVBoxLayout;

namespace merrow {

class BlocBase;

// The frame of the two caller-information panels of the call screen and the caller-information
// page (the CRM data and the web analytics): the content under the panel's margins, the binding to
// the panel's controller, the loading view, and an error message shown once. A panel says what its
// state lacks, whether its state changed, and what content a state gets; the frame rebuilds the
// content only when the state changed.
class TessarInfoPanel : public QWidget {
    Q_OBJECT
public:
    ~TessarInfoPanel() override;

    // The widget of the present state (the loading view, the empty view or the loaded content).
    QWidget *content() const { return m_content; }

protected:
    explicit TessarInfoPanel(const QString &objectName, QWidget *parent = nullptr);

    // The one binding to the panel's controller: on each new state of `bloc` what was asked for is
    // forgotten, the state's error is announced and the state is rendered.
    template <class B>
    void bindController(B &bloc)
    {
        listenBloc(this, &bloc, [this](const auto &) { forgetRequestAndAnnounce(); });
        bindView(this, &bloc, [this](const auto &) { render(); });
    }
    void forgetRequestAndAnnounce();
    // Asks for what the present state lacks, then shows the present state unless it is shown.
    void render();
    // Shows `message` in a snack bar once control is back in the event loop.
    void showErrorMessage(const QString &message);
    // The content of a loading state.
    QWidget *loadingView();

    // The message of `state`'s error while the panel still has to show it.
    template <class Error, class State>
    static std::optional<QString> errorToShow(const State &state)
    {
        const auto *error = std::get_if<Error>(&state);
        if (!error || !error->showMessage)
            return std::nullopt;
        return error->message;
    }

    // Sends the controller the request the present state lacks, once per state (see m_requested).
    virtual void requestIfNeeded() = 0;
    // Remembers what the content is about to show; false when it shows that already.
    virtual bool rememberShown() = 0;
    // The content of the present state.
    virtual QWidget *buildContent() = 0;
    // Shows the present state's error once and tells the controller it was shown.
    virtual void announceError() = 0;

    // What was asked for (a number, a client id) while the present state is shown: asked once, not
    // on every redraw.
    std::optional<QString> m_requested;

private:
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_content = nullptr;
};

} // namespace merrow
