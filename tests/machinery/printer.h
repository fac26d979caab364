// What a unit-test program prints of its run where ctest runs it, with
// kOneScreen (flags.h), in place of GoogleTest's own printer, which prints
// the rest of the time: what a reader of a failure needs and no more, each
// line no wider than kMostLine (text.h), so that one slip, which fails
// many tests alike, fits a screen, and the end of the screen answers. The
// failures of the first test that fails, whole, each at the test's line;
// then the later tests that fail, grouped by the rules that they broke
// (causes.h), each group a line that names its first test and counts the
// others, a line for each rule, and a line of what its first test's failure
// showed, its call, its values or its input, and where, once the tests
// have run; then a line of what the run came to, which counts the tests
// that were skipped because a call timed out rather than name them; then
// the first failing test's rules and what it showed, again, and the
// command that runs it by itself, last.
// Nothing is printed of the tests that passed; under --gtest_repeat, the
// tally counts every run of the tests.
#pragma once

#include "text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>

// Under "[  FAILED  ] ", the indent of the lines that follow a test's name.
constexpr std::size_t kIndentWidth = 13;

// How long a cause line may be: two rows of the printout under that indent.
constexpr std::size_t kMostCause = 2 * (kMostLine - kIndentWidth);

// The printer for the test program of that name.
std::unique_ptr<testing::TestEventListener> failurePrinter(std::string program);

// The line that names the cause of a failure that noted none (Cause,
// causes.h), one of GoogleTest's own assertions say: its lines joined
// into one, so that failures that differ in their values are not grouped
// as one, cut to kMostCause bytes. No report is looked for in it: a test's
// message may quote one.
std::string causeLine(const std::string& message);
