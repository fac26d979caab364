// Linked into the unit tests in place of the standard allocation and
// deallocation functions, so that a test can see whether the code it calls
// allocates or releases storage. Both the single and the array forms are
// replaced: under AddressSanitizer, a form left out would be the sanitizer's
// own, and uncounted. The storage itself still comes from malloc, where the
// sanitizers watch it.
#include "allocation_count.h"

#include <cstdlib>
#include <new>

namespace {

AllocationCount& counted()
{
    static AllocationCount count{0, 0, 0};
    return count;
}

// These are the allocation functions themselves: the memory they hand out is
// managed by hand here, or nowhere.
// NOLINTBEGIN(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)
void* allocate(std::size_t size)
{
    ++counted().allocations;
    counted().bytes += size;
    if (void* const storage = std::malloc(size == 0 ? 1 : size)) {
        return storage;
    }
    throw std::bad_alloc();
}

void release(void* storage) noexcept
{
    if (storage != nullptr) {
        ++counted().releases;
        std::free(storage);
    }
}

}  // namespace

AllocationCount allocationsSoFar() { return counted(); }

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }

void operator delete(void* storage) noexcept { release(storage); }
void operator delete(void* storage, std::size_t /*size*/) noexcept { release(storage); }
void operator delete[](void* storage) noexcept { release(storage); }
void operator delete[](void* storage, std::size_t /*size*/) noexcept { release(storage); }
// NOLINTEND(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)
