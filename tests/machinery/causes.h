// The causes of the tests' failures, as the printer (printer.h) groups the
// later failures of a run by them: each failure that a test's words or a
// call's report make notes the rule that it broke, apart from what varies
// from one row to the next, as it is reported, and the printer takes it as
// it hears of that failure, the next one it hears of. Words that the test
// adds to the failure, with <<, leave its cause as it was noted.
#pragma once

#include "differences.h"
#include "excerpts.h"
#include "text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <type_traits>

// The rule that broke, in the test's words, and what is shown of the first
// failure of a group: its values, say, or its input.
struct Cause {
    std::string rule;
    std::string shown;
};

// The cause of the failure about to be reported, with the message that it
// starts with.
void noteTheCause(const std::string& message, const Cause& cause);

// The cause noted for the failure just reported, where its message starts
// with the one noted: a failure that noted none, one of GoogleTest's own
// assertions say, has none. Either way, nothing is noted after.
std::optional<Cause> takeTheCause(const std::string& message);

// A failure of the test's words, the values or the text that it found,
// and then what follows them, such as the row's input, on lines of its own,
// wrapped; it notes its cause: the test's words are the rule, and what it
// found, with the first line of what follows, is what a group shows.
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
