#include "data_providers/store_data_providers/user_data_provider.h"

#include "app/app_logs.h"
#include "data_providers/store_data_providers/local_storages/local_storage.h"

namespace merrow {

std::optional<User> UserDataProvider::getUser()
{
    log().d(QStringLiteral("UserDataProvider:getUser"));
    try {
        auto json = m_storage.get(QString::fromLatin1(recordName));
        if (!json)
            return std::nullopt;
        return User::fromJson(*json);
    } catch (...) {
        log().e(QStringLiteral("UserDataProvider:getUser"), std::current_exception());
        return std::nullopt;
    }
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
