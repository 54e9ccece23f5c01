// CoreState: copies with their one-shot flags, the badge map and the version severities.
#include "bloc/core/core_state.h"

#include <gtest/gtest.h>

using namespace merrow;

// The two one-shot flags describe a single event. A copy that does not name them drops them, so a
// later unrelated change, here the status turning dnd, does not report the same result again.
TEST(CoreState, ACopyResetsTheOneShotFlagsUnlessItGivesThemAndKeepsEverythingElse)
{
    CoreState shown;
    shown.appStatus = AppStatus::online;
    shown.currentPageName = QStringLiteral("CallView");
    shown.selectedAudioInput = AudioDevice{QStringLiteral("mic"), QStringLiteral("Mic"), AudioDeviceType::input};
    shown = shown.copyWith({.isSaveSettingsToCloudSuccess = true, .isSelectAudioDeviceError = true});
    ASSERT_EQ(shown.isSaveSettingsToCloudSuccess, true);
    ASSERT_TRUE(shown.isSelectAudioDeviceError);

    const CoreState next = shown.copyWith({.appStatus = AppStatus::dnd});
    EXPECT_EQ(next.appStatus, AppStatus::dnd);
    EXPECT_EQ(next.isSaveSettingsToCloudSuccess, std::nullopt);
    EXPECT_FALSE(next.isSelectAudioDeviceError);
    EXPECT_EQ(next.currentPageName, QStringLiteral("CallView"));
    EXPECT_EQ(next.selectedAudioInput, shown.selectedAudioInput);

    // A failure is a value of its own, not "none".
    EXPECT_EQ(next.copyWith({.isSaveSettingsToCloudSuccess = false}).isSaveSettingsToCloudSuccess, false);
    // An absent field keeps its value: "none" for an optional field cannot be given.
    EXPECT_EQ(next.copyWith({.currentPageName = std::nullopt}).currentPageName, QStringLiteral("CallView"));
}

// Equality includes the check time down to the second. A copy with no fields given equals its
// source here because no one-shot flag was set.
TEST(CoreState, StatesThatDifferOnlyInTheVersionCheckTimeDiffer)
{
    CoreState a;
    a.lastCheckVersionTime = QDateTime(QDate(2026, 1, 15), QTime(12, 0));
    const CoreState b = a.copyWith({.lastCheckVersionTime = a.lastCheckVersionTime.addSecs(1)});
    EXPECT_NE(a, b);
    EXPECT_EQ(a, a.copyWith({}));
}

// The argument is the badge value, stored under page 0, so adding 3 gives {0: 3}. Both operations
// only return a map; the state changes when that map is given to copyWith.
TEST(CoreState, BadgeOperationsGiveANewMapAndLeaveTheOldOne)
{
    CoreState state;
    const auto withBadge = state.addNavigationMenuNotifyIndex(3);
    EXPECT_EQ(withBadge, (std::map<int, int>{{0, 3}}));
    EXPECT_TRUE(state.navigationMenuNotifyValues.empty());

    state = state.copyWith({.navigationMenuNotifyValues = withBadge});
    EXPECT_TRUE(state.removeNavigationMenuNotifyIndex().empty());
    EXPECT_EQ(state.navigationMenuNotifyValues, withBadge);

    // Without page 0 the removal gives an equal map.
    const CoreState empty;
    EXPECT_EQ(empty.removeNavigationMenuNotifyIndex(), empty.navigationMenuNotifyValues);
}

// The lookup is exact and case-sensitive, and an unknown or empty name gives no severity rather
// than a default. For known names the reverse function has to return the same text.
TEST(CoreState, SeveritiesAreLookedUpByName)
{
    const std::vector<std::pair<QString, std::optional<NewVersionSeverity>>> cases = {
        {"none", NewVersionSeverity::none},
        {"minor", NewVersionSeverity::minor},
        {"major", NewVersionSeverity::major},
        {"critical", NewVersionSeverity::critical},
        {"Critical", std::nullopt},
        {"urgent", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[name, severity] : cases) {
        EXPECT_EQ(newVersionSeverityByName(name), severity) << name.toStdString();
        if (severity) {
            EXPECT_EQ(newVersionSeverityName(*severity), name);
        }
    }
}
