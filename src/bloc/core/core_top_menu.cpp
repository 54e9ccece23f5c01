/*
 * Supplies the main page header with its menu lines, colours and banner choices, all computed from
 * the arguments without stored state. The availability keys tie the menu together: items writes
 * them, statusKey yields the current one, and iconColor compares the two to decide which line is
 * highlighted. Banner visibility is derived afresh from the main state and the SIP transport
 * status.
 */
#include "bloc/core/core_top_menu.h"

namespace merrow {

namespace {

// Colours are written as 0xAARRGGBB; the leading FF makes them opaque.
const QColor kGrey = QColor::fromRgba(0xFF979797);
const QColor kRed = QColor::fromRgba(0xFFEB5757);

} // namespace

// Builds a new list at each call. Texts stay in English because translation happens on display,
// and only status lines carry an AppStatus. Their keys must equal the strings of statusKey, or the
// current availability loses its colour.
std::vector<CoreTopMenuItem> CoreTopMenu::items(bool debugMode)
{
    using Kind = CoreTopMenuItem::Kind;
    const QString circle = QStringLiteral("circle");
    std::vector<CoreTopMenuItem> list{
        {Kind::profile, {}, QStringLiteral("profile"), {}, kGrey, std::nullopt},
        {Kind::divider, {}, {}, {}, kGrey, std::nullopt},
        {Kind::status, QStringLiteral("Online"), QStringLiteral("online"), circle, kGrey, AppStatus::online},
        {Kind::status, QStringLiteral("Do not disturb 1h"), QStringLiteral("dnd1h"), circle, kGrey, AppStatus::dnd1h},
        {Kind::status, QStringLiteral("Do not disturb all day"), QStringLiteral("dnd1d"), circle, kGrey,
         AppStatus::dnd1d},
        {Kind::status, QStringLiteral("Do not disturb"), QStringLiteral("dnd"), circle, kGrey, AppStatus::dnd},
        {Kind::divider, {}, {}, {}, kGrey, std::nullopt},
        {Kind::action, QStringLiteral("Settings"), QStringLiteral("Settings"), QStringLiteral("settings"), kGrey,
         std::nullopt},
        {Kind::action, QStringLiteral("Support"), QStringLiteral("Support"), QStringLiteral("support_outlined"), kGrey,
         std::nullopt},
        {Kind::action, QStringLiteral("About"), QStringLiteral("About"), QStringLiteral("shopping_bag_outlined"), kGrey,
         std::nullopt},
        {Kind::action, QStringLiteral("Logout"), QStringLiteral("Logout"), QStringLiteral("logout"), kRed,
         std::nullopt},
    };
    // Appended last, so the other lines keep their positions in both modes.
    if (debugMode)
        list.push_back({Kind::action, QStringLiteral("Debug"), QStringLiteral("Debug"), QStringLiteral("settings"),
                        kGrey, std::nullopt});
    return list;
}

QColor CoreTopMenu::statusColor(AppStatus status)
{
    switch (status) {
    case AppStatus::online:
        return QColor::fromRgba(0xFF4BAE50);
    case AppStatus::dnd1h:
    case AppStatus::dnd1d:
        return QColor::fromRgba(0xFFF2994A);
    case AppStatus::dnd:
        // Leaves the switch for the shared return, which also covers a value outside the enum.
        break;
    }
    return kRed;
}

QString CoreTopMenu::statusKey(AppStatus status)
{
    switch (status) {
    case AppStatus::online:
        return QStringLiteral("online");
    case AppStatus::dnd1h:
        return QStringLiteral("dnd1h");
    case AppStatus::dnd1d:
        return QStringLiteral("dnd1d");
    case AppStatus::dnd:
        break;
    }
    return QStringLiteral("dnd");
}

QColor CoreTopMenu::iconColor(const CoreTopMenuItem &item, AppStatus current)
{
    // Only the item's key is lowered, as statusKey is lower case already. With dnd1h current, the
    // "dnd1h" line turns orange, while "dnd" keeps its grey because whole keys are compared.
    // "Settings" becomes "settings", which matches no availability, so action lines keep their own
    // colour.
    return item.key.toLower() == statusKey(current) ? statusColor(current) : item.color;
}

bool CoreBanners::shows(CoreBanner banner) const
{
    switch (banner) {
    case CoreBanner::pbx:
        return pbx;
    case CoreBanner::internet:
        return internet;
    case CoreBanner::newVersion:
        return newVersion;
    case CoreBanner::audio:
        break;
    }
    return audio;
}

CoreBanners visibleBanners(const CoreState &core, KamailioTransportStatus transport)
{
    // Losing the internet raises two banners at once: even with the transport still connected, pbx
    // and internet are both true. With internet but no connected transport, only pbx of these two
    // is true.
    return {
        .pbx = !(transport == KamailioTransportStatus::connected && core.isInternetAvailable),
        .internet = !core.isInternetAvailable,
        .newVersion = core.newVersionSeverity != NewVersionSeverity::none,
        .audio = core.mediaDeviceAccessError,
    };
}

QColor newVersionColor(NewVersionSeverity severity)
{
    switch (severity) {
    case NewVersionSeverity::minor:
        return QColor::fromRgba(0xFF4CAF50);
    case NewVersionSeverity::major:
        return QColor::fromRgba(0xFFFF9800);
    case NewVersionSeverity::critical:
        return QColor::fromRgba(0xFFF44336);
    case NewVersionSeverity::none:
        break;
    }
    // With severity none the version banner isn't shown, so transparent is just a neutral result.
    return QColor(Qt::transparent);
}

} // namespace merrow
