#pragma once

#include "bloc/bloc.h"
#include "bloc/tessar_info_crm/tessar_info_crm_event.h"
#include "bloc/tessar_info_crm/tessar_info_crm_state.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace merrow {

class NotificationWSSRepository;
class TelephonyDataStoreRepository;
class TessarInfoRepository;
struct NotificationWSSListener;

// What the company's CRM knows about the caller of a number: asks the server for it, takes the
// data the notification channel pushes for that caller, and writes the caller's name and
// organisations into the caller-data cache. A newer request abandons an older one: the older one's
// states are dropped, but its reply still reaches the cache.
class TessarInfoCRMBloc final : public Bloc<TessarInfoCRMState> {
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
    QCoro::Task<> requestTessarInfoCRM(TessarInfoCRMRequestEvent event);
    void processDataFromWebhook(const Json &data);
    void writeCallerData(const QString &number, const CRMCallData &data);
    void onCrmData(const QString &caller, const Json &text);
    void onClosed();

    Dependencies m_deps;
    std::optional<QString> m_number;
    std::shared_ptr<NotificationWSSListener> m_notificationWSSListener;
    std::uint64_t m_latestRequest = 0;
};

} // namespace merrow
