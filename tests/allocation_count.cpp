// Linked into the unit tests in place of the standard allocation and
// deallocation functions, so that a test can see whether the code it calls
// allocates. The storage itself still comes from malloc, where the
// sanitizers watch it.
#include "allocation_count.h"

#include <cstdlib>
#include <new>

namespace {

AllocationCount& counted()
{
    static AllocationCount count{0, 0};
    return count;
}

}  // namespace

AllocationCount allocationsSoFar() { return counted(); }

// These are the allocation functions themselves: the memory they hand out is
// managed by hand here, or nowhere.
// NOLINTBEGIN(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)
void* operator new(std::size_t size)
{
    ++counted().allocations;
    counted().bytes += size;
    if (void* const storage = std::malloc(size == 0 ? 1 : size)) {
        return storage;
    }
    throw std::bad_alloc();
}

void operator delete(void* storage) noexcept { std::free(storage); }

void operator delete(void* storage, std::size_t /*size*/) noexcept { std::free(storage); }
// NOLINTEND(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)
