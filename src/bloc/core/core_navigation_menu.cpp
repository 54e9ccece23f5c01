#include "bloc/core/core_navigation_menu.h"

#include "core/translations.h"

#include <array>
#include <stdexcept>
#include <string>

namespace merrow {

QString CoreNavigationMenu::titleOf(int index)
{
    static constexpr std::array<const char *, pageCount> titles = {"Messengers", "Call History", "Dialer",
                                                                   "Clients on site", "Contact book"};
    if (index < 0 || index >= pageCount)
        throw std::out_of_range("no navigation page " + std::to_string(index));
    return tr(titles[static_cast<std::size_t>(index)]);
}

} // namespace merrow
