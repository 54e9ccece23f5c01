#pragma once

#include "bloc/bloc.h"
#include "bloc/voip/voip_bloc.h"

#include <QWidget>

namespace merrow {

// The signed-in main page of the route "/core". It owns the session's call controller.
class CorePage : public QWidget {
    Q_OBJECT
public:
    explicit CorePage(BlocHandle<VoIPBloc> voip, QWidget *parent = nullptr);
    ~CorePage() override;

    VoIPBloc &voip() { return *m_voip; }

private:
    BlocHandle<VoIPBloc> m_voip;
};

} // namespace merrow
