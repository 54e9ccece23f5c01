#pragma once

#include "bloc/bloc.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

namespace merrow {

class ApplicationSettingsBloc;
class CallHistorySettingsBloc;
class CoreBloc;
class NotificationsAndSoundsSettingsBloc;
class SimplePage;
class TessarinSettingsBloc;
class VoIPBloc;
class VoIPSettingsBloc;

// The settings hub over the main page: the five settings pages and the build name (a click copies
// it). Every page's back arrow uploads the settings document and closes the page; the upload's
// result shows in the main page's snack bars. Leaving the hub itself uploads nothing.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    static QString routeName() { return QStringLiteral("SettingsView"); }

    // Each page's own controller, made when the page opens; the page owns it.
    struct Controllers {
        std::function<ApplicationSettingsBloc *()> application;
        std::function<NotificationsAndSoundsSettingsBloc *(CoreBloc &core)> notificationsAndSounds;
        std::function<TessarinSettingsBloc *()> tessarin;
        std::function<CallHistorySettingsBloc *()> callHistory;
        std::function<VoIPSettingsBloc *()> voip;
    };
    struct Params {
        QString buildName;
        // The main page's controllers (the opener's).
        QPointer<CoreBloc> core;
        QPointer<VoIPBloc> voip;
        Controllers controllers;
        // The VoIP page's example STUN server and the default ones it names ("host:port").
        QString exampleStunServer;
        QStringList defaultStunServers;
        // Picks a ringtone file; the open-file dialog when not given.
        std::function<std::optional<QString>(QWidget *parent)> pickRingtone;
        std::function<void(QWidget *page, const QString &name)> pushPage;
        std::function<void()> popPage;
    };

    explicit SettingsView(Params params, QWidget *parent = nullptr);
    ~SettingsView() override;

    SimplePage *page() const { return m_page; }
    // The five rows, in their order.
    const QList<QWidget *> &rows() const { return m_rows; }
    QLabel *buildLabel() const { return m_build; }

    // What a page's back arrow does: upload the settings document, then close the page.
    void returnButtonHandler();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void open(int row);
    void copyBuildName();

    Params m_params;
    SimplePage *m_page;
    QList<QWidget *> m_rows;
    QLabel *m_build;
};

} // namespace merrow
