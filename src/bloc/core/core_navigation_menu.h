#pragma once

#include <QString>

namespace merrow {

// The five pages of the main page's navigation bar, by index: 0 messenger, 1 call history,
// 2 dialer, 3 visitors on the site, 4 contact book.
class CoreNavigationMenu {
public:
    static constexpr int pageCount = 5;
    static constexpr int dialerIndex = 2;

    // The translated title of page `index`; throws std::out_of_range outside 0..4.
    static QString titleOf(int index);
};

} // namespace merrow
