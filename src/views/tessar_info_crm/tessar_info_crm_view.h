#pragma once

#include "bloc/bloc.h"
#include "bloc/tessar_info_crm/tessar_info_crm_bloc.h"
#include "views/tessar_info/tessar_info_panel.h"

#include <optional>

namespace merrow {

class UrlLauncher;

// The CRM part of the call screen and the caller-information page: the caller's name and
// organisations with buttons that open the lead, the deal and the contact in the CRM. It owns its
// controller, asks it for its number's data when made, and may be given a new number later.
class TessarInfoCRMView : public TessarInfoPanel {
    Q_OBJECT
public:
    TessarInfoCRMView(BlocHandle<TessarInfoCRMBloc> bloc, QString number, UrlLauncher &launcher,
                      QWidget *parent = nullptr);
    ~TessarInfoCRMView() override;

    // The number of a later build (the call screen's caller changed).
    void setNumber(QString number);
    const QString &number() const { return m_number; }
    TessarInfoCRMBloc &bloc() const { return *m_bloc; }

private:
    void requestIfNeeded() override;
    bool rememberShown() override;
    QWidget *buildContent() override;
    void announceError() override;
    void request();
    QWidget *buildEmpty();
    QWidget *buildLoaded(const TessarInfoCRMLoadedState &state);

    BlocHandle<TessarInfoCRMBloc> m_bloc;
    QString m_number;
    UrlLauncher &m_launcher;
    std::optional<TessarInfoCRMState> m_shown;
    QString m_shownNumber;
};

} // namespace merrow
