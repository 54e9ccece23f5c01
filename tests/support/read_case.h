#pragma once

#include "core/json_read.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>

namespace merrow::test {

// The failures a reading table names most.
inline constexpr auto missing = JsonReadError::Kind::missing;
inline constexpr auto wrongType = JsonReadError::Kind::wrongType;

// One row of a reading table: an edit of a good JSON record and the outcome: a read failure of
// the given kind, or a successful read that `check` looks at.
template <class Record>
struct ReadCase {
    const char *name;
    std::function<void(Json &)> edit;
    std::optional<JsonReadError::Kind> failure;
    std::function<void(const Record &)> check;
};

template <class Record>
void PrintTo(const ReadCase<Record> &c, std::ostream *out)
{
    *out << c.name;
}

template <class Record>
void expectReadOutcome(Json json, const ReadCase<Record> &c)
{
    c.edit(json);
    if (c.failure) {
        try {
            Record::fromJson(json);
            ADD_FAILURE() << "read succeeded";
        } catch (const JsonReadError &error) {
            EXPECT_EQ(error.kind(), *c.failure) << error.what();
        }
    } else {
        c.check(Record::fromJson(json));
    }
}

template <class Record>
std::string readCaseName(const ::testing::TestParamInfo<ReadCase<Record>> &info)
{
    return info.param.name;
}

} // namespace merrow::test
