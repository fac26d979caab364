// A watched call as the test that made it reports it to GoogleTest: where
// the code did not return cleanly, a failure at the test's line that says
// how the call ended instead, and shows what the code wrote; or, where an
// earlier call of the test program timed out, a skip at that line that says
// which. Beside it, the rule that keeps a test program from waiting out
// limit after limit: after a call that timed out, no more calls.
#pragma once

#include "excerpt.h"
#include "watched_call.h"

#include <chrono>
#include <functional>
#include <string>

// How long the calls of one run of a test program's tests may take in
// all, well under the limit that ctest sets the program: the call that
// spends the last of it is ended there, as a call that timed out.
constexpr std::chrono::milliseconds kCallBudget{30000};

// The call, made in the watch (watched_call.h) within its limit and what
// is left of the budget; or, where an earlier call of this run of the
// tests timed out, not made, and ended as kNotCalled.
WatchedCall callWatched(const std::function<void()>& code,
                        std::chrono::milliseconds limit = kTimeLimit);

// A run of the tests that starts again, as --gtest_repeat asks, makes its
// calls again, with the whole budget, or with a budget of the test's own.
void startCallsAfresh(std::chrono::milliseconds budget = kCallBudget);

// The code that a call ran, as a failure names it: the subject of the
// sentence that says how the call ended; and what else the failure shows
// of it, after that sentence.
struct Subject {
    std::string name;
    std::string details = {};
};

// Every skip of a call that was not made begins with this.
constexpr const char* kNotCalled = "not called: ";

// True where the call returned cleanly. Otherwise it records, at the file
// and line given, by default those of its caller, a failure that says what
// the code did instead, then the subject's details, then what reached
// standard output and standard error; or, where the call was not made, a
// skip. Either way it returns false, and the test goes on unless its
// caller returns: a line after it still runs.
bool returned(const WatchedCall& call, const Subject& code, const char* file = __builtin_FILE(),
              int line = __builtin_LINE());
