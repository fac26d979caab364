#include "routine_calls.h"

#include "allocation_count.h"
#include "calls.h"
#include "causes.h"
#include "shown.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// What a call did that no routine may do, each said on lines of its own,
// with how much and what it wrote or opened first; and each of these by
// its name alone, the rules that it broke.
struct Done {
    std::string said;
    std::string rules;
    std::string shown;  // in one line, each thing done, with its first line
};

Done whatNoRoutineDoes(const WatchedCall& call, std::size_t allocations)
{
    Done done;
    const auto add = [&done](const std::string& rule, const std::string& details) {
        done.said += "\n  " + rule + details;
        std::string line = rule + details.substr(0, details.find('\n', 2));
        std::replace(line.begin(), line.end(), '\n', ' ');
        done.shown += (done.rules.empty() ? "" : "; ") + line;
        done.rules += (done.rules.empty() ? "" : "; ") + rule;
    };
    const Accesses& accesses = call.accesses;
    const auto times = [](std::size_t count) {
        return std::to_string(count) + (count == 1 ? " time" : " times");
    };
    if (allocations > 0 && allocationsAreCounted()) {
        add("allocated storage through new", ", " + times(allocations));
    }
    if (call.inputRead) {
        add("took bytes from standard input", "");
    }
    if (!call.output.empty()) {
        add("wrote to standard output", ":\n" + excerptOf(call.output));
    }
    if (!call.error.empty()) {
        add("wrote to standard error", ":\n" + excerptOf(call.error));
    }
    if (accesses.environmentReads > 0) {
        add("looked at the environment", ", " + times(accesses.environmentReads) + ", the first " +
                                             std::string(accesses.firstEnvironmentRead));
    }
    if (accesses.filesOpenedForReading > 0) {
        add("opened a file for reading",
            ", the first " + std::string(accesses.firstFileOpenedForReading));
    }
    if (accesses.filesOpenedForWriting > 0) {
        add("opened a file for writing",
            ", the first " + std::string(accesses.firstFileOpenedForWriting));
    }
    return done;
}

}  // namespace

std::size_t& allocatedByTheRoutines()
{
    static std::size_t allocations = 0;
    return allocations;
}

void callCounted(const std::function<void()>& routine)
{
    const std::size_t before = allocationsSoFar().allocations;
    routine();
    allocatedByTheRoutines() += allocationsSoFar().allocations - before;
}

std::optional<std::string> toldByABody(const Subject& code, const std::function<void()>& body,
                                       const char* file, int line)
{
    // What the routines allocated follows what the body told.
    const Call call = callWatched(code.name, [&body] {
        body();
        tellTheTest(allocatedByTheRoutines());
    });
    if (!returned(call, code, file, line)) {
        return std::nullopt;
    }
    const std::size_t records = call.told.size() - std::min(call.told.size(), sizeof(std::size_t));
    const std::vector<std::size_t> allocations = recordsIn<std::size_t>(call.told.substr(records));
    const Done done = whatNoRoutineDoes(call, allocations.empty() ? 0 : allocations.front());
    if (!done.rules.empty()) {
        const std::string message =
            wrapped(code.name + " did what no routine may:" + done.said + "\n" + code.details);
        noteTheCause(message,
                     {"did what no routine may: " + done.rules, shownOf(code) + ": " + done.shown});
        ADD_FAILURE_AT(file, line) << message;
    }
    return call.told.substr(0, records);
}
