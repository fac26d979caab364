// Storage lost before the tests' entry point, by an initialiser of a
// namespace-scope variable of main.cpp, say: where LeakSanitizer looks
// (leaksAreLookedFor, watch.h), it looks once, at the entry point, in the
// test program's own process, and what it finds there is kept for one test
// to show (initialisers_test.cpp) and ignored from then on, so that no
// call of the program's code is blamed for it.
//
// What it does not see: storage that an initialiser of GoogleTest's or of
// the machinery's lost, which it blames on main.cpp all the same.
#pragma once

#include <string>

// Looks, at the entry point, before GoogleTest starts.
void lookForStorageLostBeforeTheTests();

// LeakSanitizer's report of what was lost, or nothing.
const std::string& storageLostBeforeTheTests();
