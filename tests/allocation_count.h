// What the unit-test program has allocated through operator new, where
// std::vector and std::string get their storage.
#pragma once

#include <cstddef>

struct AllocationCount {
    std::size_t allocations;
    std::size_t bytes;
};

// Everything allocated since the program started; it never goes down.
[[nodiscard]] AllocationCount allocationsSoFar();
