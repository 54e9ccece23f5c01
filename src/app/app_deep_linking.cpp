/*
 * Turns dial links into cleaned phone numbers and delivers them by two separate paths. The start
 * link is parsed in ensureInitialized and waits in m_initialNumber until takeInitialNumber empties
 * it; links received later go through receive to the registered handlers and never touch
 * m_initialNumber. A caller that wants both therefore needs a handler and a read of the start
 * number. Both paths share tryGetPhoneNumberFromUri, and exceptions from parsing or from a handler
 * are logged here instead of reaching the source.
 */
#include "app/app_deep_linking.h"

#include "core/app_logs.h"

#include <QUrl>

#include <utility>

namespace merrow {

AppDeepLinking::AppDeepLinking() = default;

AppDeepLinking::~AppDeepLinking() = default;

void AppDeepLinking::ensureInitialized(DeepLinkSource &source)
{
    log().d(QStringLiteral("AppDeepLinking:ensureInitialized"));
    try {
        m_initialNumber = tryGetPhoneNumberFromUri(source.initialLink());
        // This class is no QObject, so the source is the context object and Qt ends the connection
        // with it. The lambda keeps a bare this, which is why m_linkReceived must hold the
        // connection no longer than this object lives.
        m_linkReceived = Subscription::ofConnection(QObject::connect(&source, &DeepLinkSource::linkReceived, &source,
                                                                     [this](const QString &link) { receive(link); }));
    } catch (...) {
        log().e(QStringLiteral("AppDeepLinking:ensureInitialized"), std::current_exception());
    }
}

Subscription AppDeepLinking::addPhoneHandler(PhoneHandler handler)
{
    log().d(QStringLiteral("AppDeepLinking:addPhoneHandler"));
    return m_handlers.add(std::move(handler));
}

std::optional<QString> AppDeepLinking::getInitialNumber() const
{
    log().d(QStringLiteral("AppDeepLinking:getInitialNumber"));
    return m_initialNumber;
}

std::optional<QString> AppDeepLinking::takeInitialNumber()
{
    log().d(QStringLiteral("AppDeepLinking:takeInitialNumber"));
    return std::exchange(m_initialNumber, std::nullopt);
}

std::size_t AppDeepLinking::handlerCount() const
{
    return m_handlers.size();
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
    if (m_handlers.empty()) {
        log().d(QStringLiteral("AppDeepLinking:uriLinkStream no phone handler; the number is dropped"));
        return;
    }
    // A handler may register or unregister handlers (core/listener_list.h says what happens then).
    m_handlers.forEach([&number](const PhoneHandler &handler) {
        // The try sits inside the loop, so a handler that throws does not keep the number from the
        // handlers after it.
        try {
            handler(*number);
        } catch (...) {
            log().e(QStringLiteral("AppDeepLinking:uriLinkStream:handler"), std::current_exception());
        }
    });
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
    // Brackets and spaces go before the test for a leading plus, so a path of "(+44) 20-79"
    // becomes "+4420-79", counts as international and ends as "+442079".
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
        // A plus inside a number that does not start with one is dropped.
        const bool keep = international ? (digit || c == u'+')
                                        : (digit || c == u'_' || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'));
        if (keep)
            cleaned.append(c);
    }
    // The plus counts towards the length: "+12" is refused and "+123" passes, while without a plus
    // "7" is refused and "10" passes.
    const qsizetype minimum = international ? 4 : 2;
    if (cleaned.size() < minimum) {
        log().d(QStringLiteral("AppDeepLinking:_tryGetPhoneNumberFromUri Empty value"));
        return std::nullopt;
    }
    return cleaned;
}

} // namespace merrow
