#pragma once

#include "models/client_on_site.h"

#include <QString>

namespace merrow::clients_on_site_rules {

// The visitor's picture: one of user_0 to user_9 by the last digit of the phone.
QString avatarPicture(const ClientOnSite &visitor);
// What the page link opens: the page as received, with "https://" before an address that names no
// scheme. Only http and https links are ever opened (UriHelper refuses the rest).
QString pageLinkTarget(const QString &lastShowedPage);

} // namespace merrow::clients_on_site_rules
