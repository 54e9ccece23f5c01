#pragma once

#include "bloc/bloc.h"
#include "bloc/tessar_info_crm/tessar_info_crm_event.h"
#include "bloc/tessar_info_crm/tessar_info_crm_state.h"
#include "core/subscription.h"

#include <cstdint>
#include <optional>

namespace merrow {

class NotificationWSSRepository;
class TelephonyDataStoreRepository;
class TessarInfoRepository;

// What the company's CRM knows about the caller of a number: asks the server for it, takes the
// data the notification channel pushes for that caller, and writes the caller's name and
// organisations into the caller-data cache. A newer request abandons an older one: the older one's
// states are dropped, but its reply still reaches the cache.
class TessarInfoCRMBloc final : public Bloc<TessarInfoCRMBloc, TessarInfoCRMState, TessarInfoCRMEvent> {
    Q_OBJECT
public:
    struct Dependencies {
        TessarInfoRepository &tessarInfo;
        NotificationWSSRepository &notificationChannel;
        TelephonyDataStoreRepository &telephonyData;
    };

    // Numbers shorter than this have no CRM data to ask for.
    static constexpr int kMinNumberLength = 6;

    TessarInfoCRMBloc(Dependencies dependencies, TimeSource time, QObject *parent = nullptr);
    ~TessarInfoCRMBloc() override;

    // The number of the latest request; none before the first one.
    const std::optional<QString> &number() const { return m_number; }

private:
    friend Bloc;
    QCoro::Task<> handle(const TessarInfoCRMRequestEvent &event);
    void handle(const TessarInfoCRMShowErrorMessageEvent &event);
    void processDataFromWebhook(const Json &data);
    void writeCallerData(const QString &number, const CRMCallData &data);
    void onCrmData(const QString &caller, const Json &text);
    void onClosed();

    Dependencies m_deps;
    std::optional<QString> m_number;
    Subscription m_notificationWSSListener;
    std::uint64_t m_latestRequest = 0;
};

} // namespace merrow
