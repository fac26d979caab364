// A run of the program's driver, main, in the watch, as the C runtime would
// call it, with its std::cout handed to a recorder that tells the test, as
// it happens, each character written through it, each flush, and how the
// driver ended, each with the count of allocations and releases made so
// far: what the driver's tests check.
//
// What it does not see: output written past std::cout, to the standard
// output's descriptor, which only the call's output holds; and what the
// driver's exit handlers do: the watched driver ends with _exit, since
// running the handlers there would run the test process's own too,
// GoogleTest's and LeakSanitizer's, in the driver's process. The
// end-to-end runs see the program exit as it does for a user.
#pragma once

#include "calls.h"

#include <cstddef>
#include <string>
#include <vector>

// What one run of the driver did, in a process of its own.
struct DriverRun {
    Call call;
    bool streamBufferReplaced = false;  // whether std::cout was given another buffer
    int status = -1;
    std::string written;  // through std::cout
    // How much had been written at each flush, allocation and release.
    std::vector<std::size_t> writtenAtEachFlush;
    std::vector<std::size_t> writtenAtEachAllocation;
    std::vector<std::size_t> writtenAtEachRelease;
    std::size_t bytesAllocated = 0;
};

// The driver run once, in a process of its own.
DriverRun runTheDriver();
