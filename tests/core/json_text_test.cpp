// Reading JSON text from outside: the depth limit, and time that grows with the size of the text.
#include "core/json_read.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using namespace merrow;

namespace {

std::string nested(int levels, const std::string &inside = {})
{
    const auto count = static_cast<std::size_t>(levels);
    return std::string(count, '[') + inside + std::string(count, ']');
}

bool parses(const std::string &text)
{
    try {
        parseJsonText(text);
        return true;
    } catch (const JsonTextError &) {
        return false;
    }
}

} // namespace

// Brackets inside strings are text, escaped quotes do not end a string, and the limit counts
// objects and lists alike.
TEST(JsonText, DepthIsCountedOutsideStringsOnly)
{
    const std::string deepText = nested(maxJsonDepth + 10);
    const struct {
        const char *name;
        std::string text;
        bool accepted;
    } cases[] = {
        {"at the limit", nested(maxJsonDepth), true},
        {"one beyond", nested(maxJsonDepth + 1), false},
        {"objects and lists mixed", "{\"a\":" + nested(maxJsonDepth - 2, "{}") + "}", true},
        {"objects and lists mixed, one beyond", "{\"a\":" + nested(maxJsonDepth - 1, "{}") + "}", false},
        {"brackets in a string", "[\"" + deepText + "\"]", true},
        {"escaped quote keeps the string open", "[\"\\\"" + deepText + "\"]", true},
        {"escaped backslash ends before the quote", "[\"\\\\\"," + deepText + "]", false},
        {"deep, then invalid", nested(100000) + "x", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parses(c.text), c.accepted);
    }
    try {
        parseJsonText(nested(maxJsonDepth + 1));
        ADD_FAILURE() << "too deep text was read";
    } catch (const JsonTextError &error) {
        EXPECT_EQ(std::string(error.what()), "the JSON text nests deeper than 64 levels");
    }
}

// A call history of 100,000 rows and strings of a megabyte are read at the speed of the parser; the
// depth check used to rescan each list after every element it grew by, which took minutes here.
// The bound is generous (unoptimised and instrumented builds); bench_json_parse measures the speed.
TEST(JsonText, HugeListsAndStringsAreReadInLinearTime)
{
    std::string rows = "[";
    for (int i = 0; i < 100000; ++i)
        rows += (i ? "," : "") + std::string("{\"id\":") + std::to_string(i) + ",\"phone\":\"+4915112345678\"}";
    rows += "]";
    const std::string megabyte(1 << 20, 'x');
    std::string strings = "{\"callerInfo\":[";
    for (int i = 0; i < 2; ++i)
        strings += (i ? ",\"" : "\"") + megabyte + "\"";
    strings += "]}";

    const auto started = std::chrono::steady_clock::now();
    const Json list = parseJsonText(rows);
    const Json texts = parseJsonText(strings);
    const auto took = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(list.size(), 100000u);
    EXPECT_EQ(texts["callerInfo"].size(), 2u);
    EXPECT_EQ(texts["callerInfo"][1].get<std::string>().size(), megabyte.size());
    EXPECT_LT(took, std::chrono::seconds(30));
}
