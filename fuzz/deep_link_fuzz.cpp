// libFuzzer target for telephone links (tel:, callto:, qvtel:, qvmsg:) and the check of links the
// program opens (build/fuzz, scripts/fuzz). A number taken from a link is cleaned: digits and a
// leading "+" for international numbers, else digits, Latin letters and "_"; never shorter than 2.
#include "app/app_deep_linking.h"
#include "fuzz_support.h"
#include "ui/uri_helper.h"

#include <QUrl>

using namespace merrow;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString link = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    if (const std::optional<QString> number = AppDeepLinking::tryGetPhoneNumberFromUri(link)) {
        if (number->size() < 2)
            __builtin_trap();
        for (QChar c : *number) {
            const bool allowed = (c >= u'0' && c <= u'9') || c == u'+' || c == u'_' || (c >= u'a' && c <= u'z')
                || (c >= u'A' && c <= u'Z');
            if (!allowed)
                __builtin_trap();
        }
    }
    (void)UriHelper::isAllowed(QUrl(link));
    return 0;
}
