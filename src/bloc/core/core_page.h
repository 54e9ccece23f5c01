#pragma once

#include "bloc/bloc.h"
#include "bloc/core/core_bloc.h"
#include "bloc/voip/voip_bloc.h"

#include <QWidget>

namespace merrow {

// The signed-in main page of the route "/core". It owns the session's call controller and main
// controller; the main controller goes first, as it feeds the call controller.
class CorePage : public QWidget {
    Q_OBJECT
public:
    CorePage(BlocHandle<VoIPBloc> voip, BlocHandle<CoreBloc> core, QWidget *parent = nullptr);
    ~CorePage() override;

    VoIPBloc &voip() { return *m_voip; }
    CoreBloc &core() { return *m_core; }

private:
    BlocHandle<VoIPBloc> m_voip;
    BlocHandle<CoreBloc> m_core; // declared after the call controller: closed before it
};

} // namespace merrow
