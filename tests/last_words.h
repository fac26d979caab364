// What a test program says where its own process, outside the watch, dies
// of a signal or runs too long: one line on standard error that names the
// test it was running, or that it had not reached its entry point, so that
// a namespace-scope initialiser of main.cpp that hangs or crashes is named
// as such. The words are set up before any of the program's initialisers
// run, on a stack of their own, so that a stack overflow is named too.
// Every process forked from the test's puts back the handlers from before
// as it starts, so that a watched call's signals go on to the sanitizers'.
//
// They cannot be said where the process is killed with SIGKILL, as ctest
// ends a test at its TIMEOUT; so a program that ctest runs ends itself
// first, at kRunLimit (watched_call.h), ending a call that it is watching
// then as the watch ends one at a hang. Run by hand, it has no such limit.
#pragma once

#include <gtest/gtest.h>

#include <memory>

// Makes this process the one that says the words, as the test program
// does from its start: a child forked to test them calls it.
void sayLastWordsAs(const char* program);

// Keeps the name of the running test for the words.
std::unique_ptr<testing::TestEventListener> runningTestKeeper();
