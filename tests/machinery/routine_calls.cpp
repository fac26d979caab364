/*
 * Counts what a routine allocates through new and fails the test whose call broke a rule that
 * holds for each routine. A test hands toldByABody a body, which runs through callWatched and
 * calls routines through callCounted. The counts gather in one static record, which is told after
 * the body's own output. Back in the test, that record is split off the end and judged together
 * with the call's input, output and accesses, and what remains is returned.
 */
#include "routine_calls.h"

#include "allocation_count.h"
#include "calls.h"
#include "causes.h"
#include "excerpts.h"
#include "places.h"
#include "stream_places.h"
#include "text.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// What a call did that no routine may do, each said on lines of its own,
// with how much and what it wrote or opened first; and each of these by
// its name alone, the rules that it broke.
struct Done {
    std::string said;
    // Empty means that no rule was broken: toldByABody reports only where it is not, and add takes
    // it for the sign of a first entry.
    std::string rules;
    std::string shown;  // in one line, each thing done, with its first line
};

// What the routines allocated in a call, and where the first of it was.
struct Allocated {
    std::size_t allocations = 0;
    Place first;
};

// The sum over the callCounted calls of a body; toldByABody reads it once the body is done.
Allocated& allocatedInTheCall()
{
    static Allocated allocated;
    return allocated;
}

Done whatNoRoutineDoes(const Outcome& call, const Allocated& allocated)
{
    Done done;
    const auto add = [&done](const std::string& rule, const std::string& details) {
        done.said += "\n  " + rule + details;
        // The search starts at 2 so that a newline right after a colon does not end the line:
        // ":\nabc\ndef" is cut at 5, and shown as ": abc".
        std::string line = rule + details.substr(0, details.find('\n', 2));
        std::replace(line.begin(), line.end(), '\n', ' ');
        done.shown += (done.rules.empty() ? "" : "; ") + line;
        // Appended last, since the line above still asks whether rules is empty to leave out the
        // first separator.
        done.rules += (done.rules.empty() ? "" : "; ") + rule;
    };
    const Accesses& accesses = call.accesses;
    const auto times = [](std::size_t count) {
        return std::to_string(count) + (count == 1 ? " time" : " times");
    };
    if (allocated.allocations > 0 && allocationsAreCounted()) {
        add("allocated storage through new",
            ", " + times(allocated.allocations) + ", the first" + atInTheProgram(allocated.first));
    }
    if (call.inputTaken > 0) {
        add("took bytes from standard input",
            ", " + std::to_string(call.inputTaken) + atInTheProgram(accesses.firstInputTakenAt));
    }
    if (!call.output.empty()) {
        add("wrote to standard output",
            atInTheProgram(accesses.firstOutputWrittenAt) + ":\n" + excerptOf(call.output));
    }
    if (!call.error.empty()) {
        add("wrote to standard error",
            atInTheProgram(accesses.firstErrorWrittenAt) + ":\n" + excerptOf(call.error));
    }
    if (accesses.environmentReads > 0) {
        add("looked at the environment", ", " + times(accesses.environmentReads) + ", the first " +
                                             std::string(accesses.firstEnvironmentRead) +
                                             atInTheProgram(accesses.firstEnvironmentReadAt));
    }
    if (accesses.filesOpenedForReading > 0) {
        add("opened a file for reading", ", the first " +
                                             std::string(accesses.firstFileOpenedForReading) +
                                             atInTheProgram(accesses.firstFileOpenedForReadingAt));
    }
    if (accesses.filesOpenedForWriting > 0) {
        add("opened a file for writing", ", the first " +
                                             std::string(accesses.firstFileOpenedForWriting) +
                                             atInTheProgram(accesses.firstFileOpenedForWritingAt));
    }
    return done;
}

}  // namespace

void callCounted(const std::function<void()>& routine)
{
    const std::size_t before = allocationsSoFar().allocations;
    // Asked for before the routine runs, by number: after 7 allocations, the 8th is the routine's
    // first.
    keepThePlaceOfAllocation(before + 1);
    {
        const StreamPlaces places;
        routine();
    }
    const std::size_t made = allocationsSoFar().allocations - before;
    Allocated& allocated = allocatedInTheCall();
    // Tested before the sum grows, so that the earliest allocating call gives the place: with
    // calls that make 0, 2 and 3, the second's is kept and the sum is 5.
    if (made > 0 && allocated.allocations == 0) {
        allocated.first = placeOfTheAllocationKept();
    }
    allocated.allocations += made;
}

std::optional<std::string> toldByABody(const Subject& code, const std::function<void()>& body,
                                       const char* file, int line)
{
    // What the routines allocated follows what the body told.
    const Call call = callWatched(code.name, [&body] {
        body();
        tellTheTest(allocatedInTheCall());
    });
    if (!returned(call, code, file, line)) {
        return std::nullopt;
    }
    // The record is found by its size alone, so nothing may be told after it; the min keeps the
    // subtraction from wrapping where less was told.
    const std::size_t records = call.told.size() - std::min(call.told.size(), sizeof(Allocated));
    const std::vector<Allocated> allocated = recordsIn<Allocated>(call.told.substr(records));
    const Done done = whatNoRoutineDoes(call, allocated.empty() ? Allocated{} : allocated.front());
    if (!done.rules.empty()) {
        const std::string message =
            wrapped(code.name + " did what no routine may:" + done.said + "\n" + code.details);
        noteTheCause(message,
                     {"did what no routine may: " + done.rules, shownOf(code) + ": " + done.shown});
        ADD_FAILURE_AT(file, line) << message;
    }
    return call.told.substr(0, records);
}
