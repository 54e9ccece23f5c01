#pragma once

#include "bloc/bloc.h"
#include "bloc/settings/voip_settings_bloc.h"
#include "ui/widgets/modal_bottom_sheet.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

namespace merrow {

class SettingsCheckBox;
class SettingsPage;
class STUNServerField;
class VoIPBloc;
class WarningButton;

// "VoIP settings": declining calls while in conversation, and the own STUN server. A valid server
// is stored at once; "Apply changes now" rebuilds the SIP user agent with it, asking first while
// calls are in progress (the rebuild ends them).
class VoIPSettingsView : public QWidget {
    Q_OBJECT
public:
    static QString routeName() { return QStringLiteral("VoIPSettingsView"); }

    struct Params {
        // The field's example entry, and the default servers the help text names ("host:port").
        QString exampleStunServer;
        QStringList defaultStunServers;
        std::function<void()> returnButtonHandler;
    };

    VoIPSettingsView(BlocHandle<VoIPSettingsBloc> bloc, QPointer<VoIPBloc> voip, Params params,
                     QWidget *parent = nullptr);
    ~VoIPSettingsView() override;

    VoIPSettingsBloc &bloc() { return *m_bloc; }
    SettingsPage *page() const { return m_page; }
    SettingsCheckBox *declineInbound() const { return m_declineInbound; }
    STUNServerField *stunServer() const { return m_stunServer; }
    WarningButton *applyButton() const { return m_apply; }
    // The question asked before a rebuild that would end calls, while it is open.
    ModalBottomSheet *confirmation() const { return m_confirmation; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void render(const VoIPSettingsState &state);
    void applyPressed();
    void reconnect();
    void retranslate();

    BlocHandle<VoIPSettingsBloc> m_bloc;
    QPointer<VoIPBloc> m_voip;
    Params m_params;
    SettingsPage *m_page;
    SettingsCheckBox *m_declineInbound;
    STUNServerField *m_stunServer;
    QLabel *m_help;
    WarningButton *m_apply;
    QPointer<ModalBottomSheet> m_confirmation;
};

} // namespace merrow
