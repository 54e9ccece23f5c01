#include "repositories/user_repository.h"

#include "core/app_logs.h"
#include "data_providers/api_data_providers/jyx_api_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"

#include <stdexcept>

namespace merrow {

UserRepository::UserRepository(UserDataProvider &users) : m_users(users)
{}

UserRepository::UserRepository(UserDataProvider &users, std::unique_ptr<JYXAPIDataProvider> jyx)
    : m_users(users), m_jyx(std::move(jyx))
{}

UserRepository::~UserRepository() = default;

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

void UserRepository::sendJyxSipStatus()
{
    log().d(QStringLiteral("UserRepository:sendJyxSipStatus"));
    reportSipStatus(this); // runs on its own; nobody waits for it
}

QCoro::Task<> UserRepository::reportJyxSipStatus()
{
    if (!m_jyx)
        throw std::logic_error("no availability provider");
    const std::optional<User> user = m_users.getUser();
    if (!user)
        throw std::runtime_error("no signed-in user to report the availability of");
    co_await m_jyx->setJyxSipStatus(QString::number(user->id), user->qelSip, user->appStatus == AppStatus::online);
}

QCoro::Task<> UserRepository::reportSipStatus(UserRepository *self)
{
    // The repository lives for the whole process, longer than any report it starts.
    try {
        co_await self->reportJyxSipStatus();
    } catch (...) {
        log().reportUncaught(QStringLiteral("UserRepository:sendJyxSipStatus"), std::current_exception());
    }
}

} // namespace merrow
