#pragma once

#include "models/user.h"

#include <optional>

namespace merrow {

class UserDataProvider;

// The signed-in user as controllers see it.
class UserRepository {
public:
    explicit UserRepository(UserDataProvider &users) : m_users(users) {}

    // The stored user, or none when nobody is signed in (or the record can't be read).
    std::optional<User> getUser();
    void setUser(const User &user);

protected:
    UserDataProvider &m_users;
};

} // namespace merrow
