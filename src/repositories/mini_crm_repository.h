#pragma once

#include "models/contact_book/clients_data.h"
#include "models/mini_crm_access.h"
#include "models/user.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace merrow {

class MiniCrmAPIDataProvider;
class SettingsDataProvider;
class UserDataProvider;

// Base of the repositories that reach the mini CRM (the caller information, the contact book):
// keeps the stored user's mini-CRM access valid, renewing it when less than one whole minute of it
// is left, and stores the renewal in the user for every page that reads it.
class MiniCrmRepository {
public:
    virtual ~MiniCrmRepository();
    MiniCrmRepository(const MiniCrmRepository &) = delete;
    MiniCrmRepository &operator=(const MiniCrmRepository &) = delete;

    // The stored user with a usable access: renewed (and stored) when it has none or less than one
    // whole minute of it is left, else the stored user as it is. Fails when no user is stored, when
    // the stored expiry can't be read, or when the renewal fails (the stored user is then left as
    // it was).
    QCoro::Task<User> refreshUser();
    // Renews the access and returns the stored user read again.
    QCoro::Task<User> refreshAccess();
    // Logs in to the mini CRM with the user's `userId` and `apiToken` and stores the user, rebuilt
    // from its account in the stored settings, with the new access. Fails when no user or settings
    // are stored, the user has no API token, its account is not in the stored settings, or the
    // login fails; nothing is stored then. A sign-out (or a change of account) while the login runs
    // is not undone: the access is then dropped and the call fails.
    QCoro::Task<MiniCrmAccess> getAccess();

    // The first page of the mini CRM's contacts with a renewed access when needed. Never fails: a
    // failed renewal, like a failed contacts request, is logged and gives the page for no data
    // (ClientsData{}), so a page that shows other data besides still loads.
    QCoro::Task<ClientsData> getClientsListOrEmpty();

protected:
    // Only the repositories built on it make one.
    MiniCrmRepository(UserDataProvider &users, std::unique_ptr<MiniCrmAPIDataProvider> miniCrm,
                      SettingsDataProvider &settings);

    UserDataProvider &users() const { return m_users; }
    SettingsDataProvider &settings() const { return m_settings; }
    MiniCrmAPIDataProvider &miniCrm() const { return *m_miniCrm; }

private:
    UserDataProvider &m_users;
    std::unique_ptr<MiniCrmAPIDataProvider> m_miniCrm;
    SettingsDataProvider &m_settings;
};

} // namespace merrow
