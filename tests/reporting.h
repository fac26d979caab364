// A watched call as the test that made it reports it to GoogleTest: where
// the code did not end as it should, a failure at the test's line that says
// how the call ended instead, and shows what the code wrote; or, where an
// earlier call of the test program timed out, a skip at that line that says
// which. Beside it, the rule that keeps a test program from waiting out
// limit after limit: after a call that timed out, no more calls. And what
// the test files share of how a failure reads: a table's row by its name,
// and a comparison in the test's own words first.
#pragma once

#include "excerpt.h"
#include "watched_call.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

// The call, made in the watch (watched_call.h) within its limit and what
// is left of the budget (kCallBudget); or, where an earlier call of this
// run of the tests timed out, not made, and ended as kNotCalled. Its time
// counts for the code that it names, as a failure names it, so that a
// spent budget names what spent it.
WatchedCall callWatched(const std::string& who, const std::function<void()>& code,
                        std::chrono::milliseconds limit = kTimeLimit, const Streams& streams = {});

// A run of the tests that starts again, as --gtest_repeat asks, makes its
// calls again, with the whole budget, or with a budget of the test's own.
void startCallsAfresh(std::chrono::milliseconds budget = kCallBudget);

// The code that a call ran, as a failure names it: the subject of the
// sentence that says how the call ended; and what else the failure shows
// of it, after that sentence, such as the row's input.
struct Subject {
    std::string name;
    std::string details = {};
};

// Every skip of a call that was not made begins with this.
constexpr const char* kNotCalled = "not called: ";

// True where the call returned cleanly. Otherwise it records, at the file
// and line given, by default those of its caller, a failure that says what
// the code did instead; or, where the call was not made, a
// skip. Either way it returns false, and the test goes on unless its
// caller returns: a line after it still runs.
bool returned(const WatchedCall& call, const Subject& code, const char* file = __builtin_FILE(),
              int line = __builtin_LINE());

// The same for a call whose code runs a program in its place, through
// exec: true where the program exited with status 0 and left no process
// running.
bool exitedWithStatus0(const WatchedCall& call, const Subject& program,
                       const char* file = __builtin_FILE(), int line = __builtin_LINE());

// How a call whose code ran a program in its place ended, in a sentence
// whose subject is the program, then the subject's details, then what
// reached standard output and standard error, as excerpts: what the
// failures above say, but for what is due, which the test's own words say
// before it.
std::string whatHappened(const WatchedCall& call, const Subject& program);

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
// other row's of its table. Where it is not, GoogleTest would end the program as it sets
// up the tests; the row is named "MisnamedRow<n>Of<table>" instead, and its
// tests fail before they run, naming the row and its table.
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

// A comparison whose failure starts with the test's words, then the value
// found and the value due, on its first line, so that the line that names
// a failure's cause is the test's own; what it shows after that line, such
// as what the code wrote, follows on lines of its own:
//
//   EXPECT_PRED_FORMAT2(Same{"the exit status"}, status, 0);
//
// fails with "the exit status: 1, where 0 is due".
struct Same {
    std::string words;
    std::string after = {};

    template <typename Found, typename Due>
    testing::AssertionResult operator()(const char* /*found*/, const char* /*due*/,
                                        const Found& found, const Due& due) const
    {
        if (found == due) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure()
               << words << ": " << testing::PrintToString(found) << ", where "
               << testing::PrintToString(due) << " is due" << (after.empty() ? "" : "\n") << after;
    }
};

// A condition that must hold, whose failure is the test's words alone:
//
//   EXPECT_PRED_FORMAT1(Holds{"the driver took bytes from standard input"}, !read);
struct Holds {
    std::string words;

    testing::AssertionResult operator()(const char* /*condition*/, bool holds) const
    {
        return holds ? testing::AssertionSuccess() : testing::AssertionFailure() << words;
    }
};
