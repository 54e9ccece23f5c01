#include "data_providers/store_data_providers/local_storages/encrypted_local_storage.h"

#include "core/app_logs.h"
#include "platform/secret_store.h"

#include <QRegularExpression>
#include <QSysInfo>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>

namespace merrow {

namespace {

constexpr int keySize = 32;
constexpr int saltSize = 16;
constexpr int ivSize = 12;
constexpr int tagSize = 16;
const QString keychainPrefix = QStringLiteral("keychain:");

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), size) != 1)
        throw std::runtime_error("no secure random bytes");
    return bytes;
}

QByteArray hmacSha256(const QByteArray &key, const QByteArray &data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.constData(), int(key.size()), reinterpret_cast<const unsigned char *>(data.constData()),
              size_t(data.size()), out, &length))
        throw std::runtime_error("HMAC-SHA256 failed");
    return QByteArray(reinterpret_cast<const char *>(out), int(length));
}

struct CipherContext {
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    CipherContext()
    {
        if (!ctx)
            throw std::runtime_error("no cipher context");
    }
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
    CipherContext(const CipherContext &) = delete;
    CipherContext &operator=(const CipherContext &) = delete;
};

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

QByteArray sealGcm(const QByteArray &key, const QByteArray &plain, const QByteArray &associated)
{
    const QByteArray iv = randomBytes(ivSize);
    CipherContext c;
    QByteArray out(plain.size() + 16, Qt::Uninitialized);
    int length = 0;
    int total = 0;
    if (EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, ivSize, nullptr) != 1
        || EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, bytes(key), bytes(iv)) != 1
        || EVP_EncryptUpdate(c.ctx, nullptr, &length, bytes(associated), int(associated.size())) != 1
        || EVP_EncryptUpdate(c.ctx, reinterpret_cast<unsigned char *>(out.data()), &length, bytes(plain),
                             int(plain.size()))
            != 1)
        throw std::runtime_error("encryption failed");
    total = length;
    if (EVP_EncryptFinal_ex(c.ctx, reinterpret_cast<unsigned char *>(out.data()) + total, &length) != 1)
        throw std::runtime_error("encryption failed");
    total += length;
    out.resize(total);
    QByteArray tag(tagSize, Qt::Uninitialized);
    if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, tagSize, tag.data()) != 1)
        throw std::runtime_error("encryption failed");
    return iv + out + tag;
}

QByteArray openGcm(const QByteArray &key, const QByteArray &sealed, const QByteArray &associated)
{
    if (sealed.size() < ivSize + tagSize)
        throw std::runtime_error("the enciphered value is too short");
    const QByteArray iv = sealed.left(ivSize);
    const QByteArray cipher = sealed.mid(ivSize, sealed.size() - ivSize - tagSize);
    QByteArray tag = sealed.right(tagSize);
    CipherContext c;
    QByteArray out(cipher.size() + 16, Qt::Uninitialized);
    int length = 0;
    int total = 0;
    if (EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, ivSize, nullptr) != 1
        || EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, bytes(key), bytes(iv)) != 1
        || EVP_DecryptUpdate(c.ctx, nullptr, &length, bytes(associated), int(associated.size())) != 1
        || EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char *>(out.data()), &length, bytes(cipher),
                             int(cipher.size()))
            != 1)
        throw std::runtime_error("decryption failed");
    total = length;
    if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, tagSize, tag.data()) != 1
        || EVP_DecryptFinal_ex(c.ctx, reinterpret_cast<unsigned char *>(out.data()) + total, &length) != 1)
        throw std::runtime_error("the enciphered value failed its authentication");
    total += length;
    out.resize(total);
    return out;
}

QString keychainName(const QString &id)
{
    return QStringLiteral("local-store-key-") + id;
}

} // namespace

EncryptedLocalStorage::EncryptedLocalStorage(QString path, Timers &timers, SecretStore *secrets,
                                             std::function<QString()> deviceId)
    : m_path(std::move(path)), m_timers(timers), m_secrets(secrets), m_deviceIdSource(std::move(deviceId))
{}

EncryptedLocalStorage::~EncryptedLocalStorage() = default;

QString EncryptedLocalStorage::machineIdentifier()
{
    const QByteArray id = QSysInfo::machineUniqueId();
    if (!id.isEmpty())
        return QString::fromLatin1(id);
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QString() : QStringLiteral("host:") + host;
}

void EncryptedLocalStorage::init()
{
    log().d(QStringLiteral("EncryptedLocalStorage:init"));
    _deviceId = m_deviceIdSource();
    auto store = std::make_unique<KeyValueStore>(m_path, m_timers);
    store->open();
    QObject::connect(store.get(), &KeyValueStore::saveFailed, [this] { reportSaveFailure(); });
    _shared = std::move(store);
    setEncrypter();
    if (!_shared->value(QStringLiteral("ts")).value_or(QString()).startsWith(keychainPrefix))
        log().w(QStringLiteral("EncryptedLocalStorage:init no keychain holds the store key; it is kept beside the data "
                               "in the store file"));
}

std::optional<QByteArray> EncryptedLocalStorage::readKey()
{
    const QString stored = _shared->value(QStringLiteral("ts")).value_or(QString());
    if (stored.isEmpty())
        return std::nullopt;
    try {
        QByteArray key;
        if (stored.startsWith(keychainPrefix)) {
            if (!m_secrets)
                throw std::runtime_error("the store key is kept in a keychain that is not available");
            auto secret = m_secrets->read(keychainName(stored.mid(keychainPrefix.size())));
            if (!secret)
                throw std::runtime_error("the keychain does not give the store key");
            key = *secret;
        } else {
            auto decoded = QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                throw std::runtime_error("the store key is not base64");
            key = *decoded;
        }
        if (key.size() != keySize)
            throw std::runtime_error("the store key has the wrong length");
        return key;
    } catch (...) {
        log().e(QStringLiteral("EncryptedLocalStorage:_readKey"), std::current_exception());
        return std::nullopt;
    }
}

std::optional<QByteArray> EncryptedLocalStorage::readSalt()
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    const QString stored = _shared->value(QStringLiteral("st")).value_or(QString());
    if (stored.isEmpty())
        return std::nullopt;
    if (!hex.match(stored).hasMatch()) {
        log().e(QStringLiteral("EncryptedLocalStorage:_readIV"), QStringLiteral("\"st\" is not 32 hexadecimal digits"));
        return std::nullopt;
    }
    return QByteArray::fromHex(stored.toLatin1());
}

bool EncryptedLocalStorage::readCheck()
{
    const QString stored = _shared->value(QStringLiteral("tt")).value_or(QString());
    if (stored.isEmpty())
        return false;
    try {
        return QString::fromUtf8(decrypt(stored, QStringLiteral("tt"))) == _deviceId;
    } catch (...) {
        log().e(QStringLiteral("EncryptedLocalStorage:_readCheck"), std::current_exception());
        return false;
    }
}

void EncryptedLocalStorage::useKey(const QByteArray &key, const QByteArray &salt)
{
    m_valueKey = hmacSha256(key, QByteArrayLiteral("merrow local store: values"));
    m_nameKey = hmacSha256(key, QByteArrayLiteral("merrow local store: names"));
    m_salt = salt;
}

void EncryptedLocalStorage::setEncrypter()
{
    try {
        const auto key = readKey();
        const auto salt = readSalt();
        if (key && salt) {
            useKey(*key, *salt);
            if (readCheck())
                return;
            log().w(QStringLiteral("EncryptedLocalStorage:_setEncrypter"),
                    QStringLiteral("the store belongs to another machine; it is emptied"));
        } else if (!_shared->keys().isEmpty()) {
            log().w(QStringLiteral("EncryptedLocalStorage:_setEncrypter"),
                    QStringLiteral("the key material is incomplete; the store is emptied"));
        }
    } catch (...) {
        log().e(QStringLiteral("EncryptedLocalStorage:_setEncrypter"), std::current_exception());
    }
    makeKeyMaterial();
}

void EncryptedLocalStorage::makeKeyMaterial()
{
    // The key of the store being replaced, when the keychain holds it.
    const QString previous = _shared->value(QStringLiteral("ts")).value_or(QString());

    _shared->clear();
    const QByteArray salt = randomBytes(saltSize);
    _shared->setValue(QStringLiteral("st"), QString::fromLatin1(salt.toHex()));

    const QByteArray key = randomBytes(keySize);
    QString keyEntry = QString::fromLatin1(key.toBase64());
    if (m_secrets) {
        const QString id = QString::fromLatin1(randomBytes(8).toHex());
        if (m_secrets->write(keychainName(id), key))
            keyEntry = keychainPrefix + id;
    }
    _shared->setValue(QStringLiteral("ts"), keyEntry);

    useKey(key, salt);
    _shared->setValue(QStringLiteral("tt"), encrypt(_deviceId.toUtf8(), QStringLiteral("tt")));
    // The key material is on disk before any record.
    _shared->flush();

    if (m_secrets && previous.startsWith(keychainPrefix))
        m_secrets->remove(keychainName(previous.mid(keychainPrefix.size())));
}

QString EncryptedLocalStorage::entryKey(const QString &name) const
{
    return QString::fromLatin1(hmacSha256(m_nameKey, m_salt + name.toUtf8()).toBase64());
}

QString EncryptedLocalStorage::encrypt(const QByteArray &plain, const QString &entry) const
{
    return QString::fromLatin1(sealGcm(m_valueKey, plain, entry.toUtf8()).toBase64());
}

QByteArray EncryptedLocalStorage::decrypt(const QString &text, const QString &entry) const
{
    auto sealed = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!sealed)
        throw std::runtime_error("the enciphered value is not base64");
    return openGcm(m_valueKey, *sealed, entry.toUtf8());
}

std::optional<Json> EncryptedLocalStorage::get(const QString &name)
{
    log().d(QStringLiteral("EncryptedLocalStorage:get"));
    try {
        if (!_shared)
            throw std::logic_error("the store is not open");
        const QString entry = entryKey(name);
        auto stored = _shared->value(entry);
        if (!stored)
            return std::nullopt;
        return recordFromText(decrypt(*stored, entry));
    } catch (...) {
        log().e(QStringLiteral("EncryptedLocalStorage:get"), std::current_exception());
        return std::nullopt;
    }
}

void EncryptedLocalStorage::set(const QString &name, const Json &value)
{
    log().d(QStringLiteral("EncryptedLocalStorage:set"));
    try {
        if (!_shared)
            throw std::logic_error("the store is not open");
        const std::string text = value.dump();
        const QString entry = entryKey(name);
        _shared->setValue(entry, encrypt(QByteArray::fromStdString(text), entry));
    } catch (...) {
        log().e(QStringLiteral("EncryptedLocalStorage:set"), std::current_exception());
    }
}

void EncryptedLocalStorage::remove(const QString &name)
{
    log().d(QStringLiteral("EncryptedLocalStorage:remove"));
    try {
        if (!_shared)
            throw std::logic_error("the store is not open");
        _shared->remove(entryKey(name));
    } catch (...) {
        log().e(QStringLiteral("EncryptedLocalStorage:remove"), std::current_exception());
    }
}

void EncryptedLocalStorage::flush()
{
    if (_shared)
        _shared->flush();
}

} // namespace merrow
