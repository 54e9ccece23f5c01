#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

namespace merrow {

// A place for secrets outside the program's own files (the system keychain). Calls block for a
// bounded time at most: a keychain that does not answer counts as a failure.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // None when the entry does not exist or the keychain does not answer.
    virtual std::optional<QByteArray> read(const QString &name) = 0;
    // False when the keychain did not store it.
    virtual bool write(const QString &name, const QByteArray &secret) = 0;
    virtual bool remove(const QString &name) = 0;
};

// Secrets in memory only (tests). `available` false makes every call fail, as a missing keychain does.
class InMemorySecretStore final : public SecretStore {
public:
    std::optional<QByteArray> read(const QString &name) override;
    bool write(const QString &name, const QByteArray &secret) override;
    bool remove(const QString &name) override;

    bool available = true;
    std::map<QString, QByteArray> entries;
};

// The system keychain (QtKeychain) under the application's name, or null when the program was
// built without it. `timeout` bounds each call.
std::unique_ptr<SecretStore> makeSystemSecretStore(std::chrono::milliseconds timeout = std::chrono::seconds(3));

} // namespace merrow
