// The rule that keeps a test program from waiting out limit after limit:
// each call of the tests is made in the watch (watch.h) within its limit
// and within what is left of the test program's budget for calls
// (kCallBudget), and after a call that timed out, no more calls are made.
// A call's time counts for the code that it names, so that a spent budget
// names what spent it.
#pragma once

#include "test_limits.h"
#include "watch.h"

#include <chrono>
#include <functional>
#include <string>

// A call that timed out: the test that made it, and its limit; where that
// was what was left of its test program's budget for calls, the budget.
struct Hang {
    std::string test;
    std::chrono::milliseconds limit{};
    std::chrono::milliseconds budget{};
};

// A call of the tests': how it ended, where it was made; or that it was not
// made, because an earlier call of this run of the tests timed out.
struct Call : Outcome {
    bool made = true;
    // Where the limit was what was left of the budget, the budget, and what
    // spent it.
    std::chrono::milliseconds budget{};
    std::string spentBy;
    Hang earlierHang;  // where the call was not made
};

// The call, in the watch, or not made, after a call that timed out.
Call callWatched(const std::string& who, const std::function<void()>& code,
                 std::chrono::milliseconds limit = kTimeLimit, const Streams& streams = {});

// The clock that the budget reads as each call starts and ends.
using BudgetClock = std::function<std::chrono::steady_clock::time_point()>;

// A run of the tests that starts again, as --gtest_repeat asks, makes its
// calls again, with the whole budget, or with a budget of the test's own,
// read on a clock of the test's own: the watch's tests of the budget give
// it one whose time does not depend on how busy the machine is.
void startCallsAfresh(std::chrono::milliseconds budget = kCallBudget,
                      BudgetClock clock = std::chrono::steady_clock::now);

// Whether a call of the test of that name was not made, in this run of the
// tests: what the printer counts a skip after a hang by.
bool aCallWasNotMadeIn(const std::string& test);

// A limit as a sentence names it: "3 s" or "200 ms".
std::string durationOf(std::chrono::milliseconds limit);
