#include "data_providers/store_data_providers/user_data_provider.h"

#include "core/app_logs.h"
#include "data_providers/store_data_providers/local_storages/local_storage.h"

namespace merrow {

std::optional<User> UserDataProvider::getUser()
{
    return readRecord(m_storage, recordName, QStringLiteral("UserDataProvider:getUser"),
                      [](const Json &json) { return User::fromJson(json); });
}

void UserDataProvider::setUser(const User &user)
{
    log().d(QStringLiteral("UserDataProvider:setUser"));
    m_storage.set(QString::fromLatin1(recordName), user.toJson());
}

void UserDataProvider::clear()
{
    log().d(QStringLiteral("UserDataProvider:clear"));
    m_storage.remove(QString::fromLatin1(recordName));
}

} // namespace merrow
