// A watched call as the test that made it reports it to GoogleTest: where
// the code did not return cleanly, a failure at the test's line that says
// how the call ended instead, and shows what the code wrote to standard
// error; or, where an earlier call of the test program timed out, a skip
// that says which.
#pragma once

#include "excerpt.h"
#include "watched_call.h"

#include <string>

// The code that a call ran, as a failure names it: the subject of the
// sentence that says how the call ended; and what else the failure shows
// of it, after that sentence.
struct Subject {
    std::string name;
    std::string details = {};
};

// Every skip of a call that was not made begins with this.
constexpr const char* kNotCalled = "not called: ";

// Where the call did not return cleanly, ends the running test: it fails at
// the file and line given, by default those of the caller, with what the
// code did instead, then the subject's details, then what reached standard
// error; or, where the call was not made, it is skipped. True where the
// call returned.
bool returned(const WatchedCall& call, const Subject& code, const char* file = __builtin_FILE(),
              int line = __builtin_LINE());
