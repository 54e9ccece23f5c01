#include "sip/sip_log.h"

#include <QRegularExpression>

#include <atomic>
#include <exception>

namespace merrow::sip {

namespace {
std::atomic<SipLogLevel> g_threshold{SipLogLevel::error};
}

void SipLog::setThreshold(SipLogLevel level)
{
    g_threshold.store(level);
}
SipLogLevel SipLog::threshold()
{
    return g_threshold.load();
}

bool SipLog::enabled(SipLogLevel level) const
{
    return m_writer && level != SipLogLevel::off && int(level) >= int(g_threshold.load());
}

void SipLog::write(SipLogLevel level, const QString &message) const
{
    if (!enabled(level))
        return;
    try {
        m_writer(level, message);
    } catch (...) {
        // A failing writer must not break the stack; the line is lost.
    }
}

QString SipLog::redact(const QString &sipText)
{
    // Digest credentials: keep the header name and the user name, mask response, cnonce and nonce.
    static const QRegularExpression credentials(QStringLiteral(R"(((?:^|\n)(?:Proxy-)?Authorization[ \t]*:)[^\r\n]*)"),
                                                QRegularExpression::CaseInsensitiveOption);
    QString out = sipText;
    out.replace(credentials, QStringLiteral("\\1 <redacted>"));
    return out;
}

} // namespace merrow::sip
