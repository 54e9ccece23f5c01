#include "repositories/user_repository.h"

#include "app/app_logs.h"
#include "data_providers/store_data_providers/user_data_provider.h"

namespace merrow {

std::optional<User> UserRepository::getUser()
{
    log().d(QStringLiteral("UserRepository:getUser"));
    return m_users.getUser();
}

void UserRepository::setUser(const User &user)
{
    log().d(QStringLiteral("UserRepository:setUser"));
    m_users.setUser(user);
}

} // namespace merrow
