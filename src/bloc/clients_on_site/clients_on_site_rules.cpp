/*
 * Derives the avatar resource and the page link of a visitor's row.
 */
#include "bloc/clients_on_site/clients_on_site_rules.h"

#include <QRegularExpression>

namespace merrow::clients_on_site_rules {

QString avatarPicture(const ClientOnSite &visitor)
{
    const QString cleared = visitor.getClearedPhoneNumber();
    return QStringLiteral(":/assets/images/user/user_") + cleared.right(1) + QStringLiteral(".svg");
}

QString pageLinkTarget(const QString &lastShowedPage)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    const QString page = lastShowedPage.trimmed();
    if (page.isEmpty() || scheme.match(page).hasMatch())
        return page;
    return QStringLiteral("https://") + page;
}

} // namespace merrow::clients_on_site_rules
