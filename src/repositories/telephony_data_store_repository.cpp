/*
 * Keeps caller data in a hash whose keys are normalised by telephonyDataKey on both writing and
 * reading. Writes merge or replace, reads fall back to a temporary entry, and changed() follows
 * each modification once the hash is up to date.
 */
#include "repositories/telephony_data_store_repository.h"

#include "core/app_logs.h"
#include "models/helpers/check_helper.h"

namespace merrow {

static QString describe(const TelephonyData &data)
{
    return QStringLiteral("TelephonyData(clientId: ") + data.clientId + QStringLiteral(", from: ") + data.from
        + QStringLiteral(", to: ") + data.to + QStringLiteral(", name: ") + data.name + QStringLiteral(")");
}

void TelephonyDataStoreRepository::setTelephonyData(const QString &number, const TelephonyData &data)
{
    log().d(QStringLiteral("TelephonyDataStoreRepository:setTelephonyData: number ") + number
            + QStringLiteral(", name: ") + data.name);
    const QString key = telephonyDataKey(number);
    if (checkIsName(data.name)) {
        m_data.insert(key, data);
    } else {
        const auto known = m_data.constFind(key);
        // The key stands in as the name until a real one is known. If "Anna" is stored and a write
        // brings only digits, the client id, from and to are renewed while "Anna" and her
        // organisations stay.
        TelephonyData merged{data.clientId, data.from, data.to, key, std::nullopt};
        if (known != m_data.constEnd()) {
            merged.name = known->name;
            merged.organizations = known->organizations;
        }
        m_data.insert(key, std::move(merged));
    }
    Q_EMIT changed();
}

TelephonyData TelephonyDataStoreRepository::getTelephonyData(const QString &number) const
{
    const QString key = telephonyDataKey(number);
    const auto known = m_data.constFind(key);
    // Reading an unknown number inserts nothing, so size() is unaffected and no change is
    // announced.
    const TelephonyData data = known != m_data.constEnd() ? *known : TelephonyData{{}, {}, {}, key, std::nullopt};
    log().d(QStringLiteral("TelephonyDataStoreRepository:getTelephonyData:")
            + (known != m_data.constEnd() ? describe(*known) : QStringLiteral("null")) + QStringLiteral(", number ")
            + key + QStringLiteral(", name ") + data.name + QStringLiteral(" from "));
    return data;
}

void TelephonyDataStoreRepository::clear()
{
    log().d(QStringLiteral("TelephonyDataStoreRepository:clear"));
    m_data.clear();
    Q_EMIT changed();
}

} // namespace merrow
