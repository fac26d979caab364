// The test programs' own options, beside GoogleTest's, each of which ctest
// gives them (tests/CMakeLists.txt): run by hand, a program takes neither
// unless asked.
#pragma once

#include <algorithm>
#include <cstring>

// Print through the printer that fits a screen (printer.h).
constexpr const char* kOneScreen = "--one_screen";
// End the program, with its last words, at kRunLimit (last_words.h), before
// ctest kills it without a word at its TIMEOUT.
constexpr const char* kRunLimitFlag = "--run_limit";

// Whether main's arguments hold the option.
inline bool flagGiven(int argc, const char* const* argv, const char* flag)
{
    return std::any_of(argv + 1, argv + argc,
                       [flag](const char* given) { return std::strcmp(given, flag) == 0; });
}
