#include "platform/secret_store.h"

#include "core/app_logs.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#ifdef MERROW_HAVE_KEYCHAIN
#include <qt6keychain/keychain.h>
#endif

namespace merrow {

std::optional<QByteArray> InMemorySecretStore::read(const QString &name)
{
    if (!available)
        return std::nullopt;
    auto it = entries.find(name);
    if (it == entries.end())
        return std::nullopt;
    return it->second;
}

bool InMemorySecretStore::write(const QString &name, const QByteArray &secret)
{
    if (!available)
        return false;
    entries[name] = secret;
    return true;
}

bool InMemorySecretStore::remove(const QString &name)
{
    if (!available)
        return false;
    return entries.erase(name) > 0;
}

#ifdef MERROW_HAVE_KEYCHAIN

namespace {

class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(std::chrono::milliseconds timeout) : m_timeout(timeout) {}

    std::optional<QByteArray> read(const QString &name) override
    {
        auto *job = new QKeychain::ReadPasswordJob(service());
        job->setKey(name);
        if (!run(job, QStringLiteral("KeychainSecretStore:read")))
            return std::nullopt;
        return job->binaryData();
    }

    bool write(const QString &name, const QByteArray &secret) override
    {
        auto *job = new QKeychain::WritePasswordJob(service());
        job->setKey(name);
        job->setBinaryData(secret);
        return run(job, QStringLiteral("KeychainSecretStore:write"));
    }

    bool remove(const QString &name) override
    {
        auto *job = new QKeychain::DeletePasswordJob(service());
        job->setKey(name);
        return run(job, QStringLiteral("KeychainSecretStore:remove"));
    }

private:
    static QString service() { return QCoreApplication::applicationName(); }

    // Runs the job and waits for it, at most m_timeout. The job deletes itself once it finishes
    // (also after a timeout, when nobody waits for it any more); while we wait it is alive.
    bool run(QKeychain::Job *job, const QString &label)
    {
        log().d(label);
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        QEventLoop loop;
        bool finished = false;
        QObject::connect(job, &QKeychain::Job::finished, &loop, [&finished, &loop] {
            finished = true;
            loop.quit();
        });
        QTimer::singleShot(m_timeout, &loop, &QEventLoop::quit);
        QPointer<QKeychain::Job> guard(job);
        job->start();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (!finished) {
            log().w(label, QStringLiteral("the keychain did not answer in time"));
            return false;
        }
        // Still alive here: auto-deletion happens with deleteLater after the finished signal.
        if (!guard)
            return false;
        if (guard->error() != QKeychain::NoError) {
            if (guard->error() != QKeychain::EntryNotFound)
                log().w(label, guard->errorString());
            return false;
        }
        return true;
    }

    std::chrono::milliseconds m_timeout;
};

} // namespace

std::unique_ptr<SecretStore> makeSystemSecretStore(std::chrono::milliseconds timeout)
{
    return std::make_unique<KeychainSecretStore>(timeout);
}

#else

std::unique_ptr<SecretStore> makeSystemSecretStore(std::chrono::milliseconds)
{
    return nullptr;
}

#endif

} // namespace merrow
