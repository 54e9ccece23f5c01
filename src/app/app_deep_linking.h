#pragma once

#include "core/listener_list.h"
#include "platform/deep_link_source.h"

#include <QString>

#include <functional>
#include <optional>

namespace merrow {

// Takes the phone number out of links of the schemes "tel", "callto", "qvtel" and "qvmsg" and
// hands it to the phone handlers, in the order they were registered. The link that started the
// process gives the start number, kept until the first call controller takes it.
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

    // Registers a handler until its subscription is released. The owner of the handler holds the
    // subscription, so a handler never outlives its owner.
    [[nodiscard]] Subscription addPhoneHandler(PhoneHandler handler);

    // The start number; the same every time.
    std::optional<QString> getInitialNumber() const;
    // The start number, once: it is dialled after the sign-in that follows the start it came
    // with, not again after every later sign-in of the same run.
    std::optional<QString> takeInitialNumber();

    // The cleaned number of a link, or none when the link is not accepted.
    static std::optional<QString> tryGetPhoneNumberFromUri(const std::optional<QString> &uri);

    // Delivers one received link (what the source's stream does).
    void receive(const QString &link);

    std::size_t handlerCount() const;

private:
    ListenerList<PhoneHandler> m_handlers;
    std::optional<QString> m_initialNumber;
    Subscription m_linkReceived;
};

} // namespace merrow
