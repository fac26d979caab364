// A call of the tests' as the test that made it reports it to GoogleTest:
// where the code did not end as it should, a failure at the test's line
// that says how the call ended instead, and shows what the code wrote, and
// notes the rule that it broke (causes.h); or, where the call was not made,
// a skip at that line that says which call timed out before it.
#pragma once

#include "calls.h"

#include <string>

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
bool returned(const Call& call, const Subject& code, const char* file = __builtin_FILE(),
              int line = __builtin_LINE());

// The same for a call whose code runs a program in its place, through
// exec: true where the program exited with status 0 and left no process
// running.
bool exitedWithStatus0(const Call& call, const Subject& program,
                       const char* file = __builtin_FILE(), int line = __builtin_LINE());

// How a call whose code ran a program in its place ended, in a sentence
// whose subject is the program, then the subject's details, then what
// reached standard output and standard error, as excerpts: what the
// failures above say, but for what is due, which the test's own words say
// before it.
std::string whatHappened(const Call& call, const Subject& program);

// What a group of failures shows of its first, beside the rule that they
// broke: the code that the call ran, and the first line of its details,
// its input say.
std::string shownOf(const Subject& code);
