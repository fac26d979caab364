// A watched call as the test that made it reports it to GoogleTest: where
// the code did not return cleanly, a failure at the test's line that says
// how the call ended instead, and shows what the code wrote to standard
// error; or, where an earlier call of the test program timed out, a skip
// that says which.
#pragma once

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

// A text that the code wrote, as a failure shows it: whole where it is
// short; otherwise its first lines, the first lines of a report of the
// sanitizers or of the standard library's checks where one starts later,
// and its last lines, with how many bytes were left out between them, and
// how many there were in all. It cuts between lines where it can, and
// between characters of UTF-8 always.
std::string excerptOf(const std::string& text);
