#pragma once

#include "models/telephony_data.h"

#include <QHash>
#include <QObject>
#include <QString>

namespace merrow {

// The caller data of each number (under its telephonyDataKey()), in memory only, for as long as the
// manager is signed in. A write whose name holds no letter (the call controller's writes for phone
// numbers) keeps the name and organisations already known; a write with a name replaces the whole
// entry. Every write and the clearing are announced by changed(), so the call controller keeps its
// calls' caller data current.
class TelephonyDataStoreRepository : public QObject {
    Q_OBJECT
public:
    void setTelephonyData(const QString &number, const TelephonyData &data);
    // The stored entry, or an entry named by the key with no client id (not stored).
    TelephonyData getTelephonyData(const QString &number) const;
    void clear();
    int size() const { return static_cast<int>(m_data.size()); }

Q_SIGNALS:
    void changed();

private:
    QHash<QString, TelephonyData> m_data;
};

} // namespace merrow
