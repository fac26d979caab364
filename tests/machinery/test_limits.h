// The tests' limits on what the code may do, how long a call or a run may
// take and how much it may write, each said here alone; every other file
// names them. The sizes of what the machinery shows and keeps, a line's
// width (text.h), an excerpt's room (excerpts.h), a cause line (printer.h),
// what the watch and the last words keep (watch.cpp, last_words.cpp), are
// said with the part that uses them.
#pragma once

#include <chrono>
#include <cstddef>

// How long a call of the program's code may take; every call that the
// unit tests make takes well under a tenth of that, under the sanitizers
// too.
constexpr std::chrono::milliseconds kTimeLimit{3000};
// How long a run of the built program may take, end to end, where it
// starts and ends a process of its own; and under valgrind's memcheck,
// which runs it some fifty times slower.
constexpr std::chrono::milliseconds kProgramLimit{5000};
constexpr std::chrono::milliseconds kMemcheckLimit{20000};
// How long the calls of one run of a test program's tests may take in
// all: the call that spends the last of it is ended there, as a call that
// timed out, and the later calls are not made.
constexpr std::chrono::milliseconds kCallBudget{30000};
// The TIMEOUT that ctest sets each test program (tests/CMakeLists.txt
// hands it over), and the limit under it at which a program that ctest
// runs ends itself, with a word, rather than be killed without one.
constexpr std::chrono::seconds kCtestTimeout{CTEST_TIMEOUT_SECONDS};
constexpr std::chrono::seconds kRunLimit = kCtestTimeout - std::chrono::seconds{10};
static_assert(kTimeLimit < kCallBudget && kMemcheckLimit < kCallBudget && kCallBudget < kRunLimit,
              "each call leaves room for others in the budget, and the budget ends before the run");

// How long a call that timed out has, in a build with AddressSanitizer,
// to print its stack, where the watch asks for it, before it is ended.
constexpr std::chrono::milliseconds kStackLimit{1000};

// How much the code may write to standard output, and to standard error,
// or to any file: a print in a loop ends there.
constexpr std::size_t kMostWritten = std::size_t{1} << 20;
