#pragma once

#include "models/user.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace merrow {

class JYXAPIDataProvider;
class UserDataProvider;

// The signed-in user as controllers see it, and the availability report of its SIP login.
class UserRepository {
public:
    // Without an availability provider sendJyxSipStatus() only reports that it cannot send.
    explicit UserRepository(UserDataProvider &users);
    UserRepository(UserDataProvider &users, std::unique_ptr<JYXAPIDataProvider> jyx);
    ~UserRepository();

    // The stored user, or none when nobody is signed in (or the record can't be read).
    std::optional<User> getUser();
    void setUser(const User &user);

    // Starts the availability report for the stored user (online unless its appStatus says
    // otherwise) and returns without waiting. A failure (no stored user, the server call) is logged
    // and goes to error reporting; the service keeps the previous availability.
    void sendJyxSipStatus();
    // The same report for a caller that waits for it: a failure (no stored user, the server call)
    // is thrown.
    QCoro::Task<> reportJyxSipStatus();

protected:
    UserDataProvider &m_users;

private:
    static QCoro::Task<> reportSipStatus(UserRepository *self);
    std::unique_ptr<JYXAPIDataProvider> m_jyx;
};

} // namespace merrow
