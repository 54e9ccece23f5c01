#pragma once

#include "data_providers/store_data_providers/local_storages/key_value_store.h"
#include "data_providers/store_data_providers/local_storages/local_storage.h"

#include <QByteArray>

#include <functional>
#include <memory>

namespace merrow {

class SecretStore;

// The default store: record names and contents are enciphered and the store is bound to this
// machine. Entries of the backing store:
//   "st"  16 random bytes, lower-case hex: the salt of the record names
//   "ts"  the store key (32 random bytes) as base64, or "keychain:<id>" when the key is kept in
//         the system keychain under "local-store-key-<id>"
//   "tt"  the check value: this machine's identifier, enciphered
//   N(name) -> E(JSON text of the record)
// N(name) is base64 of HMAC-SHA256 over salt and name under a key derived from the store key, so a
// name always maps to the same entry. E(text) is AES-256-GCM with a fresh random 12-byte IV per
// value, written as base64 of IV, ciphertext and tag; the entry's own key is authenticated with it,
// so a value can't be moved to another entry. When the key material is missing, unreadable or
// belongs to another machine, the whole store is emptied and new key material is made.
class EncryptedLocalStorage final : public LocalStorage {
public:
    // `secrets` may be null (no keychain): the key then stays in the store as "ts".
    // `deviceId` gives this machine's identifier (machineIdentifier() unless a test says otherwise).
    EncryptedLocalStorage(QString path, Timers &timers, SecretStore *secrets,
                          std::function<QString()> deviceId = &EncryptedLocalStorage::machineIdentifier);
    ~EncryptedLocalStorage() override;

    // The operating system's stable machine identifier; the host name when it reports none.
    static QString machineIdentifier();

    void init() override;
    std::optional<Json> get(const QString &name) override;
    void set(const QString &name, const Json &value) override;
    void remove(const QString &name) override;
    void flush() override;

private:
    void setEncrypter();
    std::optional<QByteArray> readKey();
    std::optional<QByteArray> readSalt();
    bool readCheck();
    void useKey(const QByteArray &key, const QByteArray &salt);
    void makeKeyMaterial();
    QString entryKey(const QString &name) const;
    QString encrypt(const QByteArray &plain, const QString &entry) const;
    QByteArray decrypt(const QString &text, const QString &entry) const;

    QString m_path;
    Timers &m_timers;
    SecretStore *m_secrets;
    std::function<QString()> m_deviceIdSource;
    std::unique_ptr<KeyValueStore> _shared;
    QByteArray m_valueKey; // derived from the store key: enciphers values
    QByteArray m_nameKey;  // derived from the store key: maps record names to entries
    QByteArray m_salt;
    QString _deviceId;
};

} // namespace merrow
