#pragma once

#include "platform/deep_link_source.h"

#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace merrow {

class AppDeepLinking;

// Keeps a phone handler registered; destroying (or resetting) it unregisters the handler. The
// owner of the handler holds it, so a handler never outlives its owner.
class [[nodiscard]] PhoneHandlerToken {
public:
    PhoneHandlerToken() = default;
    PhoneHandlerToken(PhoneHandlerToken &&other) noexcept { *this = std::move(other); }
    PhoneHandlerToken &operator=(PhoneHandlerToken &&other) noexcept;
    PhoneHandlerToken(const PhoneHandlerToken &) = delete;
    PhoneHandlerToken &operator=(const PhoneHandlerToken &) = delete;
    ~PhoneHandlerToken() { reset(); }

    void reset();
    bool isActive() const;

private:
    friend class AppDeepLinking;
    struct Registry;
    PhoneHandlerToken(std::weak_ptr<Registry> registry, std::uint64_t id) : m_registry(std::move(registry)), m_id(id) {}
    std::weak_ptr<Registry> m_registry;
    std::uint64_t m_id = 0;
};

// Takes the phone number out of links of the schemes "tel", "callto", "qvtel" and "qvmsg" and
// hands it to the phone handlers, in the order they were registered. The link that started the
// process gives the start number, kept for the call controller to ask for.
class AppDeepLinking {
public:
    using PhoneHandler = std::function<void(const QString &number)>;

    AppDeepLinking();
    ~AppDeepLinking();
    AppDeepLinking(const AppDeepLinking &) = delete;
    AppDeepLinking &operator=(const AppDeepLinking &) = delete;

    // Reads the start link and follows the links the source receives from now on. Failures are
    // logged; start-up goes on. Calling it again switches to the new source.
    void ensureInitialized(DeepLinkSource &source);

    // Registers a handler until the token is destroyed.
    PhoneHandlerToken addPhoneHandler(PhoneHandler handler);

    // The start number; the same every time.
    std::optional<QString> getInitialNumber() const;

    // The cleaned number of a link, or none when the link is not accepted.
    static std::optional<QString> tryGetPhoneNumberFromUri(const std::optional<QString> &uri);

    // Delivers one received link (what the source's stream does).
    void receive(const QString &link);

    std::size_t handlerCount() const;

private:
    std::shared_ptr<PhoneHandlerToken::Registry> m_registry;
    std::optional<QString> m_initialNumber;
    QMetaObject::Connection m_subscription;
    QPointer<DeepLinkSource> m_source;
};

} // namespace merrow
