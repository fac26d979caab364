// What a unit-test program prints of its run where ctest runs it, with
// kOneScreen, in place of GoogleTest's own printer, which prints the rest of
// the time: what a reader of a failure needs and no more, so that one slip,
// which fails many tests alike, fits a screen. The failures of the first
// test that fails, whole, each at the test's line; then the later tests
// that fail, grouped by the line that names their cause (causeLine), each
// group a line that names its first test and counts the others, and a line
// of its cause, once the tests have run; then a line of what the run came
// to, which counts the tests that were skipped because a call timed out
// rather than name them.
// Nothing is printed of the tests that passed; under --gtest_repeat, the
// last line counts every run of the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>

// The option that asks for this printer.
constexpr const char* kOneScreen = "--one_screen";

// How long a cause line may be: two rows of a terminal of 100 columns,
// under the indent that the printer gives it.
constexpr std::size_t kMostCause = 180;

// Whether main's arguments hold kOneScreen, as where ctest runs the program.
bool oneScreenAsked(int argc, const char* const* argv);

// The printer for the test program of that name.
std::unique_ptr<testing::TestEventListener> failurePrinter(std::string program);

// The line that names a failure's cause: the cause of the first report in
// it (sanitizer_report.h), where it holds one; or else its first line, in
// the test's own words, which the tests put first (reporting.h). A line
// that ends on a colon, announcing what follows, takes the lines after it
// up to one that does not. It is cut to kMostCause bytes.
std::string causeLine(const std::string& message);
