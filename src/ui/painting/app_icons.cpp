#include "ui/painting/app_icons.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace merrow {

namespace {
const QString na = QStringLiteral("na");

AppPicture picture(const QString &fileName, double width, double height, bool stretch = false)
{
    return AppPicture{AppIcons::imagePath(fileName), QSizeF(width, height), stretch};
}
} // namespace

QString AppIcons::imagePath(const QString &fileName)
{
    return QStringLiteral(":/assets/images/") + fileName + QStringLiteral(".svg");
}

QString AppIcons::icon(const QString &name)
{
    return QStringLiteral(":/assets/images/icons/") + name + QStringLiteral(".svg");
}

AppPicture AppIcons::messenger(const QString &channel)
{
    const QString name = channel.toLower();
    QString file = na;
    if (name == QLatin1String("facebookmessenger"))
        file = QStringLiteral("facebook_messenger");
    else if (name == QLatin1String("viber") || name == QLatin1String("telegram") || name == QLatin1String("sms"))
        file = name;
    return picture(file, 56, 56);
}

AppPicture AppIcons::callStatus(const QString &status, double height)
{
    static const QRegularExpression separators(QStringLiteral("[- ]+"));
    static const QStringList known = {
        "answered",    "busy",     "calling",  "client_no_answer", "failed",       "failed_forbidden_destination",
        "in_progress", "incoming", "internal", "no_answer",        "no_extension", "no_forward",
        "outgoing",    "proper",   "repeated", "voicemail"};
    QString name = status;
    name.replace(separators, QStringLiteral("_"));
    name = name.toLower();
    if (!known.contains(name))
        name = QStringLiteral("wrong_extension");
    return picture(QStringLiteral("call_statuses_and_types/") + name, 0, height);
}

AppPicture AppIcons::device(const QString &kind, double height)
{
    const QString name = kind.toLower();
    const bool known =
        name == QLatin1String("desktop") || name == QLatin1String("mobile") || name == QLatin1String("tablet");
    return picture(known ? name : na, 0, height);
}

AppPicture AppIcons::os(const QString &name, double height)
{
    const QString lower = name.toLower();
    QString file = na;
    if (lower.startsWith(QLatin1String("windows")))
        file = QStringLiteral("windows");
    else if (lower.startsWith(QLatin1String("mac")) || lower.startsWith(QLatin1String("os x")))
        file = QStringLiteral("mac");
    else if (lower.startsWith(QLatin1String("android")))
        file = QStringLiteral("android");
    else if (lower.startsWith(QLatin1String("ios")))
        file = QStringLiteral("ios");
    else if (lower.startsWith(QLatin1String("linux")))
        file = QStringLiteral("linux");
    return picture(file, 0, height);
}

AppPicture AppIcons::browser(const QString &name, double height)
{
    const QString lower = name.toLower();
    QString file = na;
    if (lower.startsWith(QLatin1String("chrome")) || lower.startsWith(QLatin1String("firefox"))) {
        file = QStringLiteral("chrome");
    } else {
        for (const char *prefix : {"opera", "safari", "edge", "ie"}) {
            if (lower.startsWith(QLatin1String(prefix))) {
                file = QString::fromLatin1(prefix);
                break;
            }
        }
    }
    return picture(file, 0, height);
}

AppPicture AppIcons::flag(const QString &countryCode)
{
    if (countryCode.isEmpty() || countryCode == QLatin1String("n/a"))
        return picture(na, 20, 14, true);
    AppPicture result = picture(QStringLiteral("flags/") + countryCode.toLower(), 20, 14, true);
    // Flags that Qt's SVG renderer can't draw (clip paths, masks) are shipped pre-rendered.
    if (!QFile::exists(result.path)) {
        QString png = result.path;
        png.replace(png.size() - 4, 4, QStringLiteral(".png"));
        if (QFile::exists(png))
            result.path = png;
    }
    return result;
}

} // namespace merrow
