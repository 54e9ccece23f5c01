#pragma once

#include "models/user.h"

#include <optional>

namespace merrow {

class LocalStorage;

// The signed-in user in the local store under "_user".
class UserDataProvider {
public:
    static constexpr const char *recordName = "_user";

    explicit UserDataProvider(LocalStorage &storage) : m_storage(storage) {}

    // The stored user; none when nobody is stored or the record can't be read (logged).
    std::optional<User> getUser();
    void setUser(const User &user);
    void clear();

private:
    LocalStorage &m_storage;
};

} // namespace merrow
