#include "calls.h"

#include "test_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// What the calls of this run of the tests have come to so far: their time
// in all, and for each code that they ran, by its name, in the order met.
struct CallsSoFar {
    std::chrono::milliseconds budget = kCallBudget;
    BudgetClock clock = std::chrono::steady_clock::now;
    std::optional<Hang> hang;  // the call that timed out, if one did
    std::chrono::steady_clock::duration spent{};
    struct Code {
        std::string who;
        std::size_t calls;
        std::chrono::steady_clock::duration spent;
    };
    std::vector<Code> byCode;
    std::set<std::string> testsWithACallNotMade;
};

CallsSoFar& callsSoFar()
{
    static CallsSoFar calls;
    return calls;
}

std::string currentTest()
{
    const testing::TestInfo* const test = testing::UnitTest::GetInstance()->current_test_info();
    return test == nullptr ? "a test" : fullNameOf(*test);
}

// A time taken, to a tenth of a second, or in milliseconds below one.
std::string timeTaken(std::chrono::steady_clock::duration taken)
{
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(taken);
    if (milliseconds.count() < 1000) {
        return std::to_string(milliseconds.count()) + " ms";
    }
    const long tenths = (milliseconds.count() + 50) / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

std::string callsOf(std::size_t calls)
{
    return std::to_string(calls) + (calls == 1 ? " call" : " calls");
}

// What the calls so far spent of the budget, and which code took longest.
std::string whatSpent(const CallsSoFar& calls)
{
    const auto longest =
        std::max_element(calls.byCode.begin(), calls.byCode.end(),
                         [](const CallsSoFar::Code& one, const CallsSoFar::Code& other) {
                             return one.spent < other.spent;
                         });
    const std::size_t made = std::accumulate(
        calls.byCode.begin(), calls.byCode.end(), std::size_t{0},
        [](std::size_t sum, const CallsSoFar::Code& code) { return sum + code.calls; });
    std::string said =
        "this test program's " + callsOf(made) + " took " + timeTaken(calls.spent) + " in all";
    if (longest != calls.byCode.end()) {
        said += ", and the " + callsOf(longest->calls) + " of " + longest->who +
                " the longest of them, " + timeTaken(longest->spent) + ", " +
                timeTaken(longest->spent / longest->calls) + " a call";
    }
    return said;
}

}  // namespace

Call callWatched(const std::string& who, const std::function<void()>& code,
                 std::chrono::milliseconds limit, const Streams& streams)
{
    CallsSoFar& calls = callsSoFar();
    if (calls.hang) {
        Call notMade;
        notMade.made = false;
        notMade.limit = limit;
        notMade.earlierHang = *calls.hang;
        calls.testsWithACallNotMade.insert(currentTest());
        return notMade;
    }
    // The watch's own work after a call counts too, and may take the last
    // few milliseconds past the budget's end.
    const auto left =
        std::max(std::chrono::ceil<std::chrono::milliseconds>(calls.budget - calls.spent),
                 std::chrono::milliseconds(0));
    const auto start = calls.clock();
    Call call;
    static_cast<Outcome&>(call) = watchCall(code, std::min(limit, left), streams);
    const auto took = calls.clock() - start;
    calls.spent += took;
    auto ofCode = std::find_if(calls.byCode.begin(), calls.byCode.end(),
                               [&who](const CallsSoFar::Code& met) { return met.who == who; });
    if (ofCode == calls.byCode.end()) {
        ofCode = calls.byCode.insert(calls.byCode.end(), {who, 0, {}});
    }
    ++ofCode->calls;
    ofCode->spent += took;
    if (left < limit) {
        call.budget = calls.budget;
        call.spentBy = whatSpent(calls);
    }
    if (call.ending == Ending::kTimedOut) {
        calls.hang = Hang{currentTest(), call.limit, call.budget};
    }
    return call;
}

void startCallsAfresh(std::chrono::milliseconds budget, BudgetClock clock)
{
    callsSoFar() = CallsSoFar{};
    callsSoFar().budget = budget;
    callsSoFar().clock = std::move(clock);
}

bool aCallWasNotMadeIn(const std::string& test)
{
    return callsSoFar().testsWithACallNotMade.count(test) > 0;
}

std::string durationOf(std::chrono::milliseconds limit)
{
    return limit.count() % 1000 == 0 ? std::to_string(limit.count() / 1000) + " s"
                                     : std::to_string(limit.count()) + " ms";
}
