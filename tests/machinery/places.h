// Where in the code an act was done that the stand-ins see (accesses.h,
// allocation_count.h): the return addresses of the stack there, as the
// unwinder finds them, kept in fixed storage, so that a stand-in takes them
// without allocating; and, named after the call in the test's process, which
// the watched process was forked from and so maps the code alike, the first
// of them in main.cpp, as a sanitizer's report names a frame:
// "main.cpp:85 in swapMaxToEnd(int*, int)".
//
// What it does not see: a place in a build without a sanitizer's runtime,
// which is what names the addresses, so that a failure there names none;
// and a place in main.cpp that the compiler inlined into a function of the
// standard library's.
#pragma once

#include <array>
#include <cstddef>
#include <string>

struct Place {
    static constexpr std::size_t kMostFrames = 32;
    std::array<void*, kMostFrames> frames = {};
    std::size_t count = 0;
};

// The stack of the caller, as it is now.
Place placeHere() noexcept;

// The first frame of the place in main.cpp, named; empty where none is, or
// where nothing here names the addresses.
std::string inTheProgram(const Place& place);

// The same after words that it follows: " at main.cpp:85 in f()", or
// nothing.
std::string atInTheProgram(const Place& place);
