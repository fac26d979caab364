// What the unit-test programs have allocated and released through operator
// new and operator new[], where std::vector, std::string and new[] get their
// storage.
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
