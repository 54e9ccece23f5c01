/*
 * Gives store tests one file that several storages can open in turn, so a test can check what
 * survives a reopen. The other helpers read or replace the file's bytes directly, past any open
 * storage.
 */
#pragma once

#include "data_providers/store_data_providers/local_storages/encrypted_local_storage.h"
#include "data_providers/store_data_providers/local_storages/preferences_local_storage.h"
#include "platform/secret_store.h"
#include "support/virtual_time.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace merrow::test {

// A store file in a fresh folder, virtual timers for the write-behind, and a keychain in memory.
class StoreFixture : public ::testing::Test {
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("local_store.json")); }

    // Opening the same file again under another machine name shows how the store behaves when it
    // is moved.
    std::unique_ptr<EncryptedLocalStorage> openEncrypted(const QString &machine = QStringLiteral("machine-A"),
                                                         SecretStore *secrets = nullptr)
    {
        auto store = std::make_unique<EncryptedLocalStorage>(path(), m_timers, secrets, [machine] { return machine; });
        store->init();
        return store;
    }

    std::unique_ptr<PreferencesLocalStorage> openPlain()
    {
        auto store = std::make_unique<PreferencesLocalStorage>(path(), m_timers);
        store->init();
        return store;
    }

    QByteArray fileBytes() const
    {
        QFile file(path());
        // A file that can't be opened looks the same as an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    Json fileJson() const
    {
        const QByteArray bytes = fileBytes();
        return Json::parse(bytes.begin(), bytes.end());
    }

    void writeFile(const QByteArray &bytes) const
    {
        QFile file(path());
        // Ends only this helper on failure; the calling test goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QTemporaryDir m_dir;
    // Must stay declared before m_timers, which is built on it.
    VirtualClock m_clock;
    VirtualTimers m_timers{m_clock};
};

} // namespace merrow::test
