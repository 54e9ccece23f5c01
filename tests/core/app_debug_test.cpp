/*
 * Checks how text in the style of a .env file turns into debug switches. One test feeds
 * parseDotEnv a sample and compares the whole key and value map. A table of SwitchCase rows then
 * drives AppDebug::fromEnvText through the rules between the switches, and a last test fixes the
 * JSON that toJson writes. Rows that expect AppDebug{} rest on its defaults, which the JSON test
 * spells out: debug off, encryption on, SIP logs off and no proxy.
 */
#include "core/app_debug.h"

#include <gtest/gtest.h>

using namespace merrow;

TEST(DotEnvReader, AppliesTheLineRules)
{
    // PLAIN comes twice and keeps its first value. EQUALS is split at the first equals sign, so
    // its value is a=b. An unquoted " #" starts a comment, while the one inside the quotes of HASH
    // stays in the value.
    const auto values = parseDotEnv(QStringLiteral("# a comment line\n"
                                                   "PLAIN=value\n"
                                                   "  SPACED  =  padded value  \n"
                                                   "export EXPORTED=yes\n"
                                                   "DOUBLE=\"quoted\"\n"
                                                   "SINGLE='quoted'\n"
                                                   "TRAILING=value # trailing comment\n"
                                                   "HASH=\"a#b\"\n"
                                                   "EQUALS=a=b\n"
                                                   "no equals sign here\n"
                                                   "PLAIN=second\n"
                                                   "=no key\n"
                                                   "CRLF=windows\r\n"));
    const std::map<QString, QString> expected = {
        {"PLAIN", "value"},   {"SPACED", "padded value"}, {"EXPORTED", "yes"},
        {"DOUBLE", "quoted"}, {"SINGLE", "quoted"},       {"TRAILING", "value"},
        {"HASH", "a#b"},      {"EQUALS", "a=b"},          {"CRLF", "windows"},
    };
    // Comparing whole maps also catches extra entries, such as one made from the line without an
    // equals sign or the one without a key.
    EXPECT_EQ(values, expected);
}

struct SwitchCase {
    const char *name;
    // std::nullopt stands for no file at all and QString() for a file without text; both must give
    // the defaults.
    std::optional<QString> file;
    AppDebug expected;
};

// GoogleTest finds this by argument lookup and shows the row's name for a parameter instead of its
// raw bytes.
void PrintTo(const SwitchCase &c, std::ostream *os)
{
    *os << c.name;
}

class AppDebugSwitches : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(AppDebugSwitches, ReadsTheSwitches)
{
    EXPECT_EQ(AppDebug::fromEnvText(GetParam().file), GetParam().expected);
}

// The values go into AppDebug by position, with the proxy before the SIP logs; the JSON has those
// two the other way round.
static AppDebug debugWith(bool qelDebug, bool encryption, std::optional<QString> proxy, bool sipLogs)
{
    return AppDebug{qelDebug, encryption, std::move(proxy), sipLogs};
}

// Switching encryption off and setting a proxy count only together with QEL_DEBUG=true, while
// SIP_LOGS works alone. Encryption fails towards on: "False" turns it off in debug mode, but "no"
// leaves it on. The row names become test names, so they must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, AppDebugSwitches,
    ::testing::Values(SwitchCase{"missing_file", std::nullopt, AppDebug{}},
                      SwitchCase{"empty_file", QString(), AppDebug{}},
                      SwitchCase{"debug_upper_case", "QEL_DEBUG=TRUE", debugWith(true, true, std::nullopt, false)},
                      SwitchCase{"debug_yes_is_not_true", "QEL_DEBUG=yes", AppDebug{}},
                      SwitchCase{"debug_quoted", "QEL_DEBUG=\"true\"", debugWith(true, true, std::nullopt, false)},
                      SwitchCase{"plain_store_in_debug", "QEL_DEBUG=true\nLOCAL_STORAGE_ENCRYPTION=False",
                                 debugWith(true, false, std::nullopt, false)},
                      SwitchCase{"plain_store_needs_debug", "LOCAL_STORAGE_ENCRYPTION=false", AppDebug{}},
                      SwitchCase{"encryption_other_value_keeps_it", "QEL_DEBUG=true\nLOCAL_STORAGE_ENCRYPTION=no",
                                 debugWith(true, true, std::nullopt, false)},
                      SwitchCase{"proxy_lower_cased", "QEL_DEBUG=true\nDEBUG_PROXY=LocalHost:8888",
                                 debugWith(true, true, QStringLiteral("localhost:8888"), false)},
                      SwitchCase{"proxy_needs_debug", "DEBUG_PROXY=localhost:8888", AppDebug{}},
                      SwitchCase{"sip_logs_without_debug", "SIP_LOGS=true", debugWith(false, true, std::nullopt, true)},
                      SwitchCase{"first_occurrence_wins", "QEL_DEBUG=false\nQEL_DEBUG=true", AppDebug{}},
                      SwitchCase{"malformed_lines_ignored", "garbage\n===\nQEL_DEBUG\nSIP_LOGS = 'TRUE'",
                                 debugWith(false, true, std::nullopt, true)}),
    [](const auto &test) { return std::string(test.param.name); });

TEST(AppDebug, JsonHasTheFourKeysInOrder)
{
    // The dump is compared as text, so the order of the keys counts as well as their values.
    const auto json = debugWith(true, false, QStringLiteral("h:1"), true).toJson();
    EXPECT_EQ(json.dump(),
              R"({"QEL_DEBUG":true,"LOCAL_STORAGE_ENCRYPTION":false,"SIP_LOGS":true,"DEBUG_PROXY":"h:1"})");
    // A proxy that isn't set is written as null; its key is not left out.
    EXPECT_EQ(AppDebug{}.toJson().dump(),
              R"({"QEL_DEBUG":false,"LOCAL_STORAGE_ENCRYPTION":true,"SIP_LOGS":false,"DEBUG_PROXY":null})");
}
