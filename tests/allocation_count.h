// What the unit-test programs have allocated and released through the
// allocation functions of C++, operator new and operator new[] in all their
// forms, where std::vector, std::string and new-expressions get their
// storage. Storage taken from malloc and the C library's other allocators
// is not counted.
#pragma once

#include <cstddef>

struct AllocationCount {
    std::size_t allocations;
    std::size_t bytes;
    std::size_t releases;
};

// Everything allocated and released since the program started; it never
// goes down.
[[nodiscard]] AllocationCount allocationsSoFar();
