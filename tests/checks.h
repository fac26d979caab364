// The words a test writes with: a table's row, by its name, and a
// comparison or a condition in the test's own words first, whose failure
// notes the rule that broke (machinery/causes.h). Everything else that the
// tests use is the suite's machinery, in machinery/.
#pragma once

#include "machinery/causes.h"
#include "machinery/shown.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>

// A row of a table, which each table's row type derives from, so that it
// is named after its first field, as the instances of a table-driven test
// are (RowNames), and printed as that name wherever GoogleTest shows a
// test's parameter.
struct Row {
    std::string name;
};

std::ostream& operator<<(std::ostream& out, const Row& row);

// The name of a table's row, as its tests are named, or, where GoogleTest
// would refuse it, one that it takes, whose tests fail (misnamedRows).
std::string nameOfRow(const char* table, const std::string& name, std::size_t index);

// The names of a table's rows, for INSTANTIATE_TEST_SUITE_P, given the
// table's name:
//
//   INSTANTIATE_TEST_SUITE_P(Ways, TheProgram, testing::ValuesIn(kWays), RowNames{"kWays"});
//
// A name must be a word of letters, digits and underscores, unlike every
// other row's of its table. Where it is not, GoogleTest would end the
// program as it sets up the tests; the row is named "MisnamedRow<n>Of<table>"
// instead, and each of its tests fails as it starts, at the row's line,
// naming the row and its table, and then runs as the others do.
struct RowNames {
    const char* table;

    template <typename TableRow>
    std::string operator()(const testing::TestParamInfo<TableRow>& instance) const
    {
        return nameOfRow(table, instance.param.name, instance.index);
    }
};

// The listener that fails the tests of a misnamed row, each as it starts.
std::unique_ptr<testing::TestEventListener> misnamedRows();

// A failure of the test's words, the values or the text that it found,
// and then what follows them, such as the row's input, on lines of its own.
testing::AssertionResult failureOf(const std::string& rule, const std::string& found,
                                   const std::string& after);

// A comparison whose failure starts with the test's words, the rule that
// broke, then the value found and the value due, on its first line; what it
// shows after that line, such as the row's input or what the code wrote,
// follows on lines of its own:
//
//   EXPECT_PRED_FORMAT2(Same{"the exit status"}, status, 0);
//
// fails with "the exit status: 1, where 0 is due". Texts that hold lines are
// compared as texts: the failure shows where they differ (differenceOf).
struct Same {
    std::string rule;
    std::string after = {};

    template <typename Found, typename Due>
    testing::AssertionResult operator()(const char* /*found*/, const char* /*due*/,
                                        const Found& found, const Due& due) const
    {
        if (found == due) {
            return testing::AssertionSuccess();
        }
        if constexpr (std::is_convertible_v<Found, std::string> &&
                      std::is_convertible_v<Due, std::string>) {
            const std::string& foundText = found;
            const std::string& dueText = due;
            if (foundText.find('\n') != std::string::npos ||
                dueText.find('\n') != std::string::npos) {
                return failureOf(rule, "the text differs " + differenceOf(foundText, dueText),
                                 after);
            }
        }
        return failureOf(rule,
                         testing::PrintToString(found) + ", where " + testing::PrintToString(due) +
                             " is due",
                         after);
    }
};

// A condition that must hold, whose failure is the test's words, the rule
// that broke, and then what follows them:
//
//   EXPECT_PRED_FORMAT1(Holds{"the driver took bytes from standard input"}, !read);
//   EXPECT_PRED_FORMAT1(Holds{"the driver wrote to standard error:", excerptOf(error)},
//                       error.empty());
struct Holds {
    std::string rule;
    std::string after = {};

    testing::AssertionResult operator()(const char* /*condition*/, bool holds) const
    {
        return holds ? testing::AssertionSuccess() : failureOf(rule, "", after);
    }
};

// The whole of a file of the tests' data, such as the output due.
inline std::string contentsOfFile(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}
