#pragma once

#include <QSizeF>
#include <QString>

namespace merrow {

// A picture of the assets and the box it is drawn in. With `stretch` the picture fills the box;
// otherwise it keeps its aspect ratio inside it. A zero width means "as wide as the aspect ratio
// needs for the height" (and the other way round).
struct AppPicture {
    QString path; // resource path, ":/assets/images/..."
    QSizeF box;
    bool stretch = false;
    bool operator==(const AppPicture &) const = default;
};

// Turns names that arrive from the servers into pictures. Unknown names give the neutral "na"
// picture (call statuses: "wrong_extension"), so a new server value never breaks a screen.
class AppIcons {
public:
    static AppPicture messenger(const QString &channel);
    static AppPicture callStatus(const QString &status, double height);
    static AppPicture device(const QString &kind, double height);
    static AppPicture os(const QString &name, double height);
    static AppPicture browser(const QString &name, double height);
    static AppPicture flag(const QString &countryCode);

    // ":/assets/images/" + fileName + ".svg".
    static QString imagePath(const QString &fileName);
    // A monochrome interface icon (drawn tinted), e.g. icon("call") gives ":/assets/images/icons/call.svg".
    static QString icon(const QString &name);
};

} // namespace merrow
