// What the unit-test programs have allocated and released through the
// allocation functions of C++, operator new and operator new[] in all their
// forms, where std::vector, std::string and new-expressions get their
// storage. Storage taken from malloc and the C library's other allocators
// is not counted.
#pragma once

#include "places.h"

#include <cstddef>

struct AllocationCount {
    std::size_t allocations;
    std::size_t bytes;
    std::size_t releases;
};

// Everything allocated and released since the program started; it never
// goes down.
[[nodiscard]] AllocationCount allocationsSoFar();

// Whether the counting functions are the ones that a call of operator new
// reaches in this process: under valgrind, say, valgrind's own stand in for
// them, and nothing is counted.
[[nodiscard]] bool allocationsAreCounted();
constexpr const char* kAllocationsNotCounted =
    "allocations are not counted in this process: another operator new stands in for the "
    "counting one, as valgrind's does";

// Where the allocation of that number, counted from the program's start,
// is made, once it is: the allocation functions keep its stack as they
// make it. From then on, only that allocation's stack is kept.
void keepThePlaceOfAllocation(std::size_t number);
[[nodiscard]] const Place& placeOfTheAllocationKept();
