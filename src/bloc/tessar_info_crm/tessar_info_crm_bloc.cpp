/*
 * Shows CRM data for one caller at a time, from two sources that meet in the request handler: a
 * reply awaited from the server, and data pushed over the notification channel, which arrives as a
 * request event carrying that data. A running request number decides which request may still
 * change the state. Server replies also go to the caller-data cache; pushed data is only shown.
 */
#include "bloc/tessar_info_crm/tessar_info_crm_bloc.h"

#include "bloc/tessar_info/same_caller.h"
#include "core/app_logs.h"
#include "repositories/notification_wss_repository.h"
#include "repositories/telephony_data_store_repository.h"
#include "repositories/tessar_info_repository.h"

namespace merrow {

TessarInfoCRMBloc::TessarInfoCRMBloc(Dependencies dependencies, TimeSource time, QObject *parent)
    : Bloc(QStringLiteral("TessarInfoCRMBloc"), TessarInfoCRMEmptyState{}, time, parent), m_deps(dependencies)
{
    NotificationWSSListener listener;
    listener.onCrmData = [this](const QString &caller, const Json &text) { onCrmData(caller, text); };
    m_notificationWSSListener = m_deps.notificationChannel.addListener(std::move(listener));

    // Closing drops the channel listener, whose callback captures `this`.
    connect(this, &BlocBase::closed, this, [this] { onClosed(); });
}

TessarInfoCRMBloc::~TessarInfoCRMBloc()
{
    close(); // while the listener the close removes still exists
}

void TessarInfoCRMBloc::onClosed()
{
    m_notificationWSSListener.reset();
}

QCoro::Task<> TessarInfoCRMBloc::handle(const TessarInfoCRMRequestEvent &event)
{
    const QString label = QStringLiteral("TessarInfoCRMBloc:_requestTessarInfoCRMEvent");
    log().d(label + QStringLiteral(" number: ") + event.number);
    // Pushed data and short numbers count as requests too, so a reply still under way cannot
    // replace the state they set.
    const std::uint64_t requestId = ++m_latestRequest;
    m_number = event.number;
    // A copy for use after the wait, when a newer request may have changed m_number.
    const QString number = event.number;
    // Carries the exception out of the catch block, so the error is judged and shown after it.
    std::exception_ptr failure;
    try {
        // Comes before the length check, so pushed data is shown for a short number as well.
        if (event.webhookData) {
            processDataFromWebhook(*event.webhookData);
            co_return;
        }
        // Counts every character, a plus sign or blank included: 5 characters give the empty
        // state, 6 are asked for.
        if (number.size() < kMinNumberLength) {
            emit(TessarInfoCRMEmptyState{});
            co_return;
        }
        emit(TessarInfoCRMLoadingState{});
        const CRMCallData data = co_await m_deps.tessarInfo.getCallerDataFromCRM(number);
        // Once closed, the reply is dropped entirely, cache included.
        if (isClosed())
            co_return;
        if (requestId == m_latestRequest)
            emit(TessarInfoCRMLoadedState{number, data});
        // An abandoned request still knows the caller: the call screen and bars read the cache.
        writeCallerData(number, data);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure of an abandoned request is neither logged nor shown.
    if (isClosed() || requestId != m_latestRequest)
        co_return;
    log().e(label, failure);
    emit(TessarInfoCRMErrorState{exceptionText(failure), true});
}

void TessarInfoCRMBloc::handle(const TessarInfoCRMShowErrorMessageEvent &event)
{
    emit(TessarInfoCRMErrorState{event.message, false});
}

// Merges only over a loaded state; in any other state the pushed data stands alone.
void TessarInfoCRMBloc::processDataFromWebhook(const Json &data)
{
    log().d(QStringLiteral("TessarInfoCRMBloc:_processDataFromWebhook"));
    CRMCallData pushed = CRMCallData::fromJson(data);
    if (const auto *loaded = std::get_if<TessarInfoCRMLoadedState>(&state())) {
        // Texts pushed empty keep the ones shown.
        pushed = loaded->data.copyWith({.firstName = pushed.firstName,
                                        .lastName = pushed.lastName,
                                        .patronymic = pushed.patronymic,
                                        .contact = pushed.contact,
                                        .deal = pushed.deal,
                                        .lead = pushed.lead,
                                        .integrationIsActive = pushed.integrationIsActive,
                                        .crmDataIsPresent = pushed.crmDataIsPresent});
    }
    emit(TessarInfoCRMLoadedState{m_number.value_or(QString()), std::move(pushed)});
}

// Replaces only the name and organisations; client id, from and to are carried over from the
// existing entry. An empty patronymic leaves two blanks between first and last name, and three
// empty parts give a name of two blanks.
void TessarInfoCRMBloc::writeCallerData(const QString &number, const CRMCallData &data)
{
    const TelephonyData entry = m_deps.telephonyData.getTelephonyData(number);
    // Not trimmed: a name of blanks only holds no letter, and the cache then keeps what it knows.
    const QString name = data.firstName + QLatin1Char(' ') + data.patronymic + QLatin1Char(' ') + data.lastName;
    m_deps.telephonyData.setTelephonyData(
        number, TelephonyData{entry.clientId, entry.from, entry.to, name, data.getOrganizationsNames()});
}

// Pushes before the first request, or for another caller, are ignored. A matching one is queued as
// an event rather than shown directly, so it gets a request number like the others.
void TessarInfoCRMBloc::onCrmData(const QString &caller, const Json &text)
{
    if (isClosed())
        return;
    // Under the number already asked for, so the view does not take the pushed data for another
    // caller's and ask again.
    if (m_number && isSameCaller(*m_number, caller))
        add(TessarInfoCRMRequestEvent{*m_number, text});
}

} // namespace merrow
