#pragma once

#include "bloc/bloc.h"
#include "bloc/tessar_info_qel/tessar_info_qel_event.h"
#include "bloc/tessar_info_qel/tessar_info_qel_state.h"
#include "core/subscription.h"

#include <cstdint>

namespace merrow {

class ConnectivityRepository;
class NotificationWSSRepository;
class SettingsRepository;
class TessarInfoRepository;

// The visitor analytics of the web client behind a call: loads them for a client id, asks for
// them by itself when the notification channel announces a call of its number, and reloads them
// with the visitor marked live when the channel reports the visitor on the site or the internet
// comes back. Everything it hooks into is released when it closes.
class TessarInfoQELBloc final : public Bloc<TessarInfoQELBloc, TessarInfoQELState, TessarInfoQELEvent> {
    Q_OBJECT
public:
    struct Dependencies {
        TessarInfoRepository &tessarInfo;
        SettingsRepository &settings;
        NotificationWSSRepository &notificationChannel;
        ConnectivityRepository &connectivity;
    };

    // `number`: the number of the call, fixed for the controller's life.
    TessarInfoQELBloc(Dependencies dependencies, QString number, TimeSource time, QObject *parent = nullptr);
    ~TessarInfoQELBloc() override;

    const QString &number() const { return m_number; }

private:
    friend Bloc;
    QCoro::Task<> handle(const TessarInfoQELRequestEvent &event);
    QCoro::Task<> handle(const TessarInfoQELAddClientLiveInSiteEvent &event);
    void handle(const TessarInfoQELShowErrorMessageEvent &event);
    // Loads the client's analytics; emits them unless a newer load started meanwhile.
    QCoro::Task<> load(QString clientId, bool live, QString label);
    void onCall(const QString &clientId, const QString &caller);
    void onLive(const QString &clientId);
    void onConnected();
    void onClosed();

    Dependencies m_deps;
    QString m_number;
    Subscription m_notificationWSSListener;
    Subscription m_connection;
    std::uint64_t m_latestLoad = 0; // the newest load started; older ones are dropped
};

} // namespace merrow
