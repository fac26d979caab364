// What a unit-test program prints of its run where ctest runs it, with
// kOneScreen, in place of GoogleTest's own printer, which prints the rest of
// the time: what a reader of a failure needs and no more. The failures of
// the first test that fails, whole, each at the test's line; for each later
// test that fails, its name and the line of its first failure that names
// its cause; then a line of what the run came to, which counts the tests
// that were skipped because a call timed out rather than name them.
// Nothing is printed of the tests that passed; under --gtest_repeat, the
// last line counts every run of the tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The option that asks for this printer.
constexpr const char* kOneScreen = "--one_screen";

// Whether main's arguments hold kOneScreen, as where ctest runs the program.
bool oneScreenAsked(int argc, const char* const* argv);

// The printer for the test program of that name.
std::unique_ptr<testing::TestEventListener> failurePrinter(std::string program);

// The line of a failure that names its cause: a sanitizer's summary of
// what ended the call, where the failure shows one; or else the first line
// in its test's own words, past GoogleTest's account of an assertion where
// the test added words of its own after it, or the first line of all. A
// line that ends on a colon, announcing what follows, takes the lines after
// it up to one that does not.
std::string lineThatNamesTheCause(const std::string& message);
