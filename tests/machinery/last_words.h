// What a test program says where its own process, outside the watch, dies
// of a signal, of a sanitizer's report, or runs too long: one line on
// standard error that names the test it was running, or that GoogleTest
// was setting up the tests, or that it had not reached its entry point, so
// that a namespace-scope initialiser of main.cpp that hangs or crashes is
// named as such. The words are set up before any of the program's
// initialisers run, on a stack of their own, so that a stack overflow is
// named too; a fault then goes on to the handler from before as it was,
// so that AddressSanitizer names it as well. The sanitizers' reports in
// the test's own process go to a file of its own: one that ends the
// process follows the line, cut down as a call's failure cuts it
// (excerpts.h), and one that does not is written out as the tests end.
// Every process forked from the test's puts back the handlers from before
// where they are still the words', and its sanitizers report to its
// standard error, so that a watched call's signals go on to the
// sanitizers', and a handler of the code's own stays in force.
//
// They cannot be said where the process is killed with SIGKILL, as ctest
// ends a test at its TIMEOUT; so a program that ctest runs ends itself
// first, at kRunLimit (test_limits.h), where it is given kRunLimitFlag
// (flags.h), ending a call that it is watching then as the watch ends one
// at a hang. Run by hand, it has no such limit.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

// Makes this process the one that says the words, as the test program
// does from its start: a child forked to test them calls it.
void sayLastWordsAs(const char* program);

// From the tests' entry point on, a death before the first test is
// GoogleTest's, as it sets up the tests, and not an initialiser's.
void noteTheEntryPoint();

// Keeps the name of the running test for the words.
std::unique_ptr<testing::TestEventListener> runningTestKeeper();

// What the sanitizers have reported in this process so far without ending
// it, and not yet taken or written out: taken, it is not written out as
// the tests end.
std::string takeTheSanitizersReports();
