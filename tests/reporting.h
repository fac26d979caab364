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
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>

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

// What the printer shows of a later failure (failure_printer.h): the rule
// that broke, in the test's words, by which it groups the failures of one
// slip, whatever the input or the values of each; and what it shows of the
// first failure of a group, its values, say, or its input.
struct Cause {
    std::string rule;
    std::string shown;
};

// The cause of a failure whose message is the one given, as the test that
// made it said: noted as the failure is made, and taken once by the
// printer, which makes a cause of its own for a failure that noted none.
void noteTheCause(const std::string& message, const Cause& cause);
std::optional<Cause> takeTheCause(const std::string& message);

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
