#include "ui/fonts.h"

#include "core/app_logs.h"

#include <QDirIterator>
#include <QFontDatabase>

namespace merrow {

int registerFonts()
{
    static bool registered = false;
    if (registered)
        return 0;
    registered = true;
    log().d(QStringLiteral("registerFonts"));
    int count = 0;
    QDirIterator it(QStringLiteral(":/assets/fonts"), {QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFontDatabase::addApplicationFont(path) < 0)
            log().w(QStringLiteral("registerFonts: cannot load ") + path);
        else
            ++count;
    }
    return count;
}

} // namespace merrow
