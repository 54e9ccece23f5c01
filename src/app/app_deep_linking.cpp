#include "app/app_deep_linking.h"

#include "core/app_logs.h"

#include <QUrl>

#include <algorithm>

namespace merrow {

struct PhoneHandlerToken::Registry {
    struct Entry {
        std::uint64_t id;
        AppDeepLinking::PhoneHandler handler;
    };
    std::vector<Entry> entries;
    std::uint64_t nextId = 1;
};

PhoneHandlerToken &PhoneHandlerToken::operator=(PhoneHandlerToken &&other) noexcept
{
    if (this != &other) {
        reset();
        m_registry = std::move(other.m_registry);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void PhoneHandlerToken::reset()
{
    if (auto registry = m_registry.lock()) {
        auto &entries = registry->entries;
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [this](const Registry::Entry &entry) { return entry.id == m_id; }),
                      entries.end());
    }
    m_registry.reset();
    m_id = 0;
}

bool PhoneHandlerToken::isActive() const
{
    auto registry = m_registry.lock();
    if (!registry)
        return false;
    return std::any_of(registry->entries.begin(), registry->entries.end(),
                       [this](const Registry::Entry &entry) { return entry.id == m_id; });
}

AppDeepLinking::AppDeepLinking() : m_registry(std::make_shared<PhoneHandlerToken::Registry>())
{}

AppDeepLinking::~AppDeepLinking()
{
    QObject::disconnect(m_subscription);
}

void AppDeepLinking::ensureInitialized(DeepLinkSource &source)
{
    log().d(QStringLiteral("AppDeepLinking:ensureInitialized"));
    try {
        m_initialNumber = tryGetPhoneNumberFromUri(source.initialLink());
        QObject::disconnect(m_subscription);
        m_source = &source;
        m_subscription = QObject::connect(&source, &DeepLinkSource::linkReceived, &source,
                                          [this](const QString &link) { receive(link); });
    } catch (...) {
        log().e(QStringLiteral("AppDeepLinking:ensureInitialized"), std::current_exception());
    }
}

PhoneHandlerToken AppDeepLinking::addPhoneHandler(PhoneHandler handler)
{
    log().d(QStringLiteral("AppDeepLinking:addPhoneHandler"));
    const std::uint64_t id = m_registry->nextId++;
    m_registry->entries.push_back({id, std::move(handler)});
    return PhoneHandlerToken(m_registry, id);
}

std::optional<QString> AppDeepLinking::getInitialNumber() const
{
    log().d(QStringLiteral("AppDeepLinking:getInitialNumber"));
    return m_initialNumber;
}

std::size_t AppDeepLinking::handlerCount() const
{
    return m_registry->entries.size();
}

void AppDeepLinking::receive(const QString &link)
{
    log().d(QStringLiteral("AppDeepLinking:uriLinkStream receive uri"));
    std::optional<QString> number;
    try {
        number = tryGetPhoneNumberFromUri(link);
    } catch (...) {
        log().e(QStringLiteral("AppDeepLinking:uriLinkStream"), std::current_exception());
        return;
    }
    if (!number)
        return;
    if (m_registry->entries.empty()) {
        log().d(QStringLiteral("AppDeepLinking:uriLinkStream no phone handler; the number is dropped"));
        return;
    }
    // A handler may register or unregister handlers: deliver to the ones present now, skipping any
    // that were removed meanwhile.
    std::vector<std::uint64_t> ids;
    for (const auto &entry : m_registry->entries)
        ids.push_back(entry.id);
    const std::weak_ptr<PhoneHandlerToken::Registry> weak = m_registry;
    for (std::uint64_t id : ids) {
        auto registry = weak.lock();
        if (!registry)
            return;
        auto it = std::find_if(registry->entries.begin(), registry->entries.end(),
                               [id](const auto &entry) { return entry.id == id; });
        if (it == registry->entries.end())
            continue;
        PhoneHandler handler = it->handler; // a copy: the handler may remove itself
        try {
            handler(*number);
        } catch (...) {
            log().e(QStringLiteral("AppDeepLinking:uriLinkStream:handler"), std::current_exception());
        }
    }
}

std::optional<QString> AppDeepLinking::tryGetPhoneNumberFromUri(const std::optional<QString> &uri)
{
    log().d(QStringLiteral("AppDeepLinking:tryGetPhoneNumberFromUri"));
    if (!uri || uri->isEmpty()) {
        log().d(QStringLiteral("AppDeepLinking:_tryGetPhoneNumberFromUri Empty uri"));
        return std::nullopt;
    }
    const QUrl url(*uri, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (scheme.isEmpty()) {
        log().d(QStringLiteral("AppDeepLinking:_tryGetPhoneNumberFromUri Empty uri"));
        return std::nullopt;
    }
    static const QStringList accepted = {QStringLiteral("tel"), QStringLiteral("callto"), QStringLiteral("qvtel"),
                                         QStringLiteral("qvmsg")};
    if (!accepted.contains(scheme)) {
        log().d(QStringLiteral("AppDeepLinking:_tryGetPhoneNumberFromUri Unsupported scheme ") + scheme.left(64));
        return std::nullopt;
    }
    QString value = url.path(QUrl::FullyDecoded);
    value.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
    QString compact;
    compact.reserve(value.size());
    for (QChar c : value) {
        if (!c.isSpace())
            compact.append(c);
    }
    QString cleaned;
    const bool international = compact.startsWith(QLatin1Char('+'));
    for (QChar c : compact) {
        const bool digit = c >= u'0' && c <= u'9';
        const bool keep = international ? (digit || c == u'+')
                                        : (digit || c == u'_' || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'));
        if (keep)
            cleaned.append(c);
    }
    const qsizetype minimum = international ? 4 : 2;
    if (cleaned.size() < minimum) {
        log().d(QStringLiteral("AppDeepLinking:_tryGetPhoneNumberFromUri Empty value"));
        return std::nullopt;
    }
    return cleaned;
}

} // namespace merrow
