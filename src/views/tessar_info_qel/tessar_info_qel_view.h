#pragma once

#include "bloc/bloc.h"
#include "bloc/tessar_info_qel/tessar_info_qel_bloc.h"
#include "models/helpers/date_helper.h"
#include "views/tessar_info/tessar_info_panel.h"

#include <optional>

namespace merrow {

class UrlLauncher;

// The visitor-analytics part of the call screen and the caller-information page: place and device,
// calls and visits in the chosen period, the last page, the campaign tags, the most visited pages
// and every visit. It owns its controller; the screen that embeds it may pass it a new client id.
class TessarInfoQELView : public TessarInfoPanel {
    Q_OBJECT
public:
    struct Dependencies {
        UrlLauncher &launcher;
        DateEnv dates; // the clock for "how long ago" and the zone dates are shown in
    };

    // Green card of a visitor on the site now; its badge is red.
    static inline const QColor liveColor = QColor::fromRgba(0xFF59B75C);
    static inline const QColor nowBadgeColor = QColor::fromRgba(0xFFEB5757);

    TessarInfoQELView(BlocHandle<TessarInfoQELBloc> bloc, QString clientId, Dependencies dependencies,
                      QWidget *parent = nullptr);
    ~TessarInfoQELView() override;

    // The client id of a later build (the call screen learnt it); an empty one keeps what is shown.
    void setClientId(QString clientId);
    const QString &clientId() const { return m_clientId; }
    TessarInfoQELBloc &bloc() const { return *m_bloc; }

private:
    void requestIfNeeded() override;
    bool rememberShown() override;
    QWidget *buildContent() override;
    void announceError() override;
    QWidget *buildLoaded(const TessarInfoQELLoadedState &state);

    BlocHandle<TessarInfoQELBloc> m_bloc;
    QString m_clientId;
    Dependencies m_deps;
    std::optional<TessarInfoQELState> m_shown;
};

} // namespace merrow
