// What a unit-test program prints of its run, in place of GoogleTest's own
// printer: what a reader of a failure needs and no more. The failures of
// the first test that fails, whole, each at the test's line; for each later
// test that fails, its name and the first line of its first failure in the
// test's own words; then a line of what the run came to, which counts the
// tests that were skipped because a call timed out rather than name them.
// Nothing is printed of the tests that passed; under --gtest_repeat, the
// last line counts every run of the tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The option that prints each failure whole.
constexpr const char* kEveryFailureWhole = "--every_failure_whole";

// The printer for the test program of that name; with everyFailureWhole,
// every failure is printed whole.
std::unique_ptr<testing::TestEventListener> failurePrinter(std::string program,
                                                           bool everyFailureWhole);

// The first line of what a failure says in its test's own words: past
// GoogleTest's account of an assertion, where the test added words of its
// own after it; the first line of all otherwise.
std::string firstLineOfItsOwn(const std::string& message);
