/*
 * Turns a page index into what the navigation bar draws, using one constant table whose row order
 * is the page order. Both title and item lookups pass through the same range check, and
 * translation happens at each call, so nothing translated is cached here.
 */
#include "bloc/core/core_navigation_menu.h"

#include "core/translations.h"

#include <array>
#include <stdexcept>
#include <string>

namespace merrow {

namespace {

struct Entry {
    const char *title;
    const char *picture; // the base name of both pictures
};

// Row n belongs to page n. If pageCount grows without a new row here, the last entry is filled
// with null pointers and still compiles.
constexpr std::array<Entry, CoreNavigationMenu::pageCount> kEntries{{
    {"Messengers", "icon_menu_messanger"},
    {"Call History", "icon_menu_call_history"},
    {"Dialer", "icon_menu_dialer"},
    {"Clients on site", "icon_menu_clients_online"},
    {"Contact book", "icon_menu_employees"},
}};

const Entry &entry(int index)
{
    // Checked before the cast below, which would turn a negative index into a huge one.
    if (index < 0 || index >= CoreNavigationMenu::pageCount)
        throw std::out_of_range("no navigation page " + std::to_string(index));
    return kEntries[static_cast<std::size_t>(index)];
}

} // namespace

QString CoreNavigationMenu::titleOf(int index)
{
    return tr(entry(index).title);
}

CoreNavigationItem CoreNavigationMenu::getItemByNavigationIndex(int index)
{
    const Entry &e = entry(index);
    // Page 2 gives ":/assets/images/icon_menu/icon_menu_dialer.svg" and the same name with
    // "_active" before ".svg".
    const QString base = QStringLiteral(":/assets/images/icon_menu/") + QString::fromLatin1(e.picture);
    return {tr(e.title), base + QStringLiteral(".svg"), base + QStringLiteral("_active.svg"), tr(e.title)};
}

int CoreNavigationMenu::badgeCount(const std::map<int, int> &counts, int index)
{
    const auto found = counts.find(index);
    return found == counts.end() ? 0 : found->second;
}

} // namespace merrow
