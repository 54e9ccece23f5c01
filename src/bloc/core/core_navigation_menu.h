#pragma once

#include <QString>

#include <map>

namespace merrow {

// One page of the navigation bar: its translated title and tooltip and its two pictures.
struct CoreNavigationItem {
    QString title;
    QString icon;
    QString activeIcon;
    QString tooltip;
    bool operator==(const CoreNavigationItem &) const = default;
};

// The five pages of the main page's navigation bar, by index: 0 messenger, 1 call history,
// 2 dialer, 3 visitors on the site, 4 contact book.
class CoreNavigationMenu {
public:
    static constexpr int pageCount = 5;
    static constexpr int messengerIndex = 0;
    static constexpr int callHistoryIndex = 1;
    static constexpr int dialerIndex = 2;
    static constexpr int clientsOnSiteIndex = 3;
    static constexpr int contactBookIndex = 4;

    // The translated title of page `index`; throws std::out_of_range outside 0..4.
    static QString titleOf(int index);
    // The item of page `index`, title and tooltip translated; throws std::out_of_range outside 0..4.
    static CoreNavigationItem getItemByNavigationIndex(int index);
    // The badge of page `index`: the map's count, 0 when absent (no badge is drawn for 0 or less).
    static int badgeCount(const std::map<int, int> &counts, int index);
};

} // namespace merrow
