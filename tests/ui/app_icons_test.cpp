#include "ui/painting/app_icons.h"
#include "ui/painting/svg_picture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <gtest/gtest.h>

using namespace merrow;

namespace {
QString image(const QString &name)
{
    return QStringLiteral(":/assets/images/") + name;
}
} // namespace

TEST(AppIcons, MapsServerNamesToPictures)
{
    struct Row {
        AppPicture picture;
        const char *file;
    };
    const Row rows[] = {
        {AppIcons::messenger("FacebookMessenger"), "facebook_messenger.svg"},
        {AppIcons::messenger("viber"), "viber.svg"},
        {AppIcons::messenger("Telegram"), "telegram.svg"},
        {AppIcons::messenger("SMS"), "sms.svg"},
        {AppIcons::messenger("whatsapp"), "na.svg"},
        {AppIcons::callStatus("No answer", 20), "call_statuses_and_types/no_answer.svg"},
        {AppIcons::callStatus("no-answer", 20), "call_statuses_and_types/no_answer.svg"},
        {AppIcons::callStatus("NO  ANSWER", 20), "call_statuses_and_types/no_answer.svg"},
        {AppIcons::callStatus("In progress", 20), "call_statuses_and_types/in_progress.svg"},
        {AppIcons::callStatus("failed - forbidden destination", 20),
         "call_statuses_and_types/failed_forbidden_destination.svg"},
        {AppIcons::callStatus("missed", 20), "call_statuses_and_types/wrong_extension.svg"},
        {AppIcons::callStatus("", 20), "call_statuses_and_types/wrong_extension.svg"},
        {AppIcons::device("Desktop", 20), "desktop.svg"},
        {AppIcons::device("mobile", 20), "mobile.svg"},
        {AppIcons::device("TABLET", 20), "tablet.svg"},
        {AppIcons::device("tv", 20), "na.svg"},
        {AppIcons::os("Windows 10", 20), "windows.svg"},
        {AppIcons::os("Mac OS X", 20), "mac.svg"},
        {AppIcons::os("OS X 10.15", 20), "mac.svg"},
        {AppIcons::os("iOS 17", 20), "ios.svg"},
        {AppIcons::os("Android 14", 20), "android.svg"},
        {AppIcons::os("Linux", 20), "linux.svg"},
        {AppIcons::os("Ubuntu", 20), "na.svg"},
        {AppIcons::browser("Chrome 120", 20), "chrome.svg"},
        {AppIcons::browser("Firefox 120", 20), "chrome.svg"},
        {AppIcons::browser("Opera", 20), "opera.svg"},
        {AppIcons::browser("Safari 17", 20), "safari.svg"},
        {AppIcons::browser("Edge 119", 20), "edge.svg"},
        {AppIcons::browser("Internet Explorer", 20), "na.svg"},
        {AppIcons::browser("IE 11", 20), "ie.svg"},
        {AppIcons::flag("UA"), "flags/ua.svg"},
        {AppIcons::flag("pl"), "flags/pl.svg"},
        {AppIcons::flag(""), "na.svg"},
        {AppIcons::flag("n/a"), "na.svg"},
        {AppIcons::flag("N/A"), "flags/n/a.svg"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.file);
        EXPECT_EQ(row.picture.path, image(QString::fromLatin1(row.file)));
    }
}

TEST(AppIcons, BoxesFollowTheirKind)
{
    EXPECT_EQ(AppIcons::messenger("viber").box, QSizeF(56, 56));
    EXPECT_EQ(AppIcons::callStatus("busy", 18).box, QSizeF(0, 18));
    const AppPicture flag = AppIcons::flag("de");
    EXPECT_EQ(flag.box, QSizeF(20, 14));
    EXPECT_TRUE(flag.stretch);
    EXPECT_FALSE(AppIcons::os("linux", 18).stretch);
}

TEST(AppIcons, FlagsThatQtCannotDrawArePreRendered)
{
    // Flags with clip paths or masks are shipped as PNG; the mapping finds them.
    int pngs = 0;
    QDirIterator it(QStringLiteral(":/assets/images/flags"), {QStringLiteral("*.png")});
    while (it.hasNext()) {
        const QString code = QFileInfo(it.next()).completeBaseName();
        const AppPicture flag = AppIcons::flag(code.toUpper());
        EXPECT_TRUE(flag.path.endsWith(QStringLiteral(".png"))) << code.toStdString();
        EXPECT_FALSE(renderPicture(flag.path, QSize(20, 14), std::nullopt, 1, true).toImage().pixel(10, 7) == 0);
        ++pngs;
    }
    EXPECT_GT(pngs, 0);
}

// Every picture a screen can ask for by name or path is in the resource.
TEST(Assets, EveryReferencedPictureExists)
{
    QStringList paths;
    for (const char *name : {"facebookmessenger", "viber", "telegram", "sms", "other"})
        paths << AppIcons::messenger(name).path;
    for (const char *s : {"answered", "busy", "calling", "client_no_answer", "failed", "failed_forbidden_destination",
                          "in_progress", "incoming", "internal", "no_answer", "no_extension", "no_forward", "outgoing",
                          "proper", "repeated", "voicemail", "unknown"})
        paths << AppIcons::callStatus(s, 20).path;
    for (const char *s : {"desktop", "mobile", "tablet", "x"})
        paths << AppIcons::device(s, 20).path;
    for (const char *s : {"windows", "mac", "android", "ios", "linux", "x"})
        paths << AppIcons::os(s, 20).path;
    for (const char *s : {"chrome", "opera", "safari", "edge", "ie", "x"})
        paths << AppIcons::browser(s, 20).path;
    // Flags of the countries the phone masks know, and the fallback.
    for (const char *cc : {"ua", "ru", "by", "kz", "pl", "bg", "de", "us", "gb", "fr", "it", "es", "pt",
                           "md", "ge", "am", "az", "lt", "lv", "ee", "il", "tr", "cz", "sk", "ro", "hu",
                           "at", "ch", "nl", "be", "ca", "mx", "br", "ar", "cn", "jp", "in", "au", ""})
        paths << AppIcons::flag(cc).path;
    for (int i = 0; i <= 9; ++i)
        paths << image(QStringLiteral("user/user_%1.svg").arg(i));
    for (const char *badge : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "9+", "dot"})
        paths << image(QStringLiteral("counter/%1.ico").arg(QLatin1String(badge)));
    for (const char *menu : {"messanger", "call_history", "dialer", "clients_online", "employees"}) {
        paths << image(QStringLiteral("icon_menu/icon_menu_%1.svg").arg(QLatin1String(menu)));
        paths << image(QStringLiteral("icon_menu/icon_menu_%1_active.svg").arg(QLatin1String(menu)));
    }
    for (const char *direction : {"incoming", "outgoing", "internal"})
        paths << image(QStringLiteral("call_statuses_and_types/%1.svg").arg(QLatin1String(direction)));
    // Literal asset paths written anywhere in the sources.
    const QRegularExpression literal(QStringLiteral("\":?/?(assets/(?:images|fonts)/[^\"%]+\\.(?:svg|png|ico|ttf))\""));
    QDirIterator sources(QStringLiteral(MERROW_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                         QDir::Files, QDirIterator::Subdirectories);
    int literals = 0;
    while (sources.hasNext()) {
        QFile file(sources.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (auto it = literal.globalMatch(text); it.hasNext();) {
            paths << QStringLiteral(":/") + it.next().captured(1);
            ++literals;
        }
    }
    EXPECT_GT(literals, 5);
    for (const char *icon :
         {"call", "call_end", "dialpad", "add_call", "person_add", "backspace_outlined", "visibility", "visibility_off",
          "person", "lock", "settings", "info", "extension", "cloud_off", "arrow_back", "more_vert"})
        paths << AppIcons::icon(icon);

    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_FALSE(pictureSize(path).isEmpty());
    }
}

namespace {
QStringList svgMessages;
void collectSvgMessages(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QByteArray(context.category).startsWith("qt.svg"))
        svgMessages << message;
}
} // namespace

// Qt's renderer reads every SVG we ship, and they use nothing it can't draw.
TEST(Assets, EverySvgIsDrawableByQt)
{
    svgMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectSvgMessages);
    int count = 0;
    QDirIterator it(QStringLiteral(":/assets/images"), {QStringLiteral("*.svg")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        EXPECT_FALSE(data.contains("<clipPath") || data.contains("<mask")) << "pre-render it to PNG";
        QSvgRenderer renderer(data);
        EXPECT_TRUE(renderer.isValid());
        ++count;
    }
    qInstallMessageHandler(previous);
    EXPECT_GT(count, 200);
    EXPECT_TRUE(svgMessages.isEmpty()) << svgMessages.join('\n').toStdString();
}

TEST(Assets, BadgeIconsAreReadableIcons)
{
    for (const char *badge : {"1", "9", "9+", "dot"}) {
        QImageReader reader(image(QStringLiteral("counter/%1.ico").arg(QLatin1String(badge))));
        const QImage icon = reader.read();
        EXPECT_FALSE(icon.isNull()) << badge << reader.errorString().toStdString();
    }
}

TEST(Assets, BundledFontsAreRegistered)
{
    QStringList files;
    QDirIterator it(QStringLiteral(":/assets/fonts"), {QStringLiteral("*.ttf")});
    while (it.hasNext())
        files << QFileInfo(it.next()).fileName();
    EXPECT_TRUE(files.contains(QStringLiteral("Roboto-Regular.ttf")));
    EXPECT_TRUE(files.contains(QStringLiteral("OpenSans-Regular.ttf")));
}

#include "ui/fonts.h"

#include <QFontDatabase>

TEST(Assets, RegisterFontsAddsTheBundledFamilies)
{
    registerFonts();
    EXPECT_EQ(registerFonts(), 0); // once only
    const QStringList families = QFontDatabase::families();
    EXPECT_TRUE(families.contains(QStringLiteral("Roboto")));
    EXPECT_TRUE(families.contains(QStringLiteral("Open Sans")));
}
