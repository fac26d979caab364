// Linked into the unit tests in place of the standard allocation and
// deallocation functions, so that a test can see whether the code it calls
// allocates or releases storage. Every form is replaced, the single and the
// array ones, plain, nothrow and over-aligned: under AddressSanitizer, a
// form left out would be the sanitizer's own, uncounted, and would not
// match its delete. The storage itself still comes from the C library,
// where the sanitizers watch it.
#include "allocation_count.h"

#include <cstdlib>
#include <new>

namespace {

AllocationCount& counted()
{
    static AllocationCount count{0, 0, 0};
    return count;
}

// The number of the allocation whose place is kept, and its place.
struct Kept {
    std::size_t number = 0;
    Place place;
};

Kept& kept()
{
    static Kept allocation;
    return allocation;
}

// These are the allocation functions themselves: the memory they hand out is
// managed by hand here, or nowhere.
// NOLINTBEGIN(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)
void* allocate(std::size_t size, std::align_val_t alignment = std::align_val_t{})
{
    if (++counted().allocations == kept().number) {
        kept().place = placeHere();
    }
    counted().bytes += size;
    const auto aligned = static_cast<std::size_t>(alignment);
    void* storage = nullptr;
    if (aligned == 0) {
        storage = std::malloc(size == 0 ? 1 : size);
    } else if (posix_memalign(&storage, aligned, size == 0 ? 1 : size) != 0) {
        storage = nullptr;
    }
    if (storage == nullptr) {
        throw std::bad_alloc();
    }
    return storage;
}

void* allocateOrNull(std::size_t size, std::align_val_t alignment = std::align_val_t{}) noexcept
{
    try {
        return allocate(size, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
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

void keepThePlaceOfAllocation(std::size_t number) { kept() = Kept{number, {}}; }

const Place& placeOfTheAllocationKept() { return kept().place; }

bool allocationsAreCounted()
{
    const std::size_t before = counted().allocations;
    // Called through pointers that the compiler cannot see through, so that
    // the probe is neither left out nor paired with another's release.
    using Allocation = void* (*)(std::size_t);
    using Release = void (*)(void*);
    const volatile Allocation allocateOne = &::operator new;
    const volatile Release releaseOne = &::operator delete;
    releaseOne(allocateOne(1));
    return counted().allocations != before;
}

using std::align_val_t;
using std::nothrow_t;
using std::size_t;

void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void* operator new(size_t size, const nothrow_t& /*tag*/) noexcept { return allocateOrNull(size); }
void* operator new[](size_t size, const nothrow_t& /*tag*/) noexcept
{
    return allocateOrNull(size);
}
void* operator new(size_t size, align_val_t alignment) { return allocate(size, alignment); }
void* operator new[](size_t size, align_val_t alignment) { return allocate(size, alignment); }
void* operator new(size_t size, align_val_t alignment, const nothrow_t& /*tag*/) noexcept
{
    return allocateOrNull(size, alignment);
}
void* operator new[](size_t size, align_val_t alignment, const nothrow_t& /*tag*/) noexcept
{
    return allocateOrNull(size, alignment);
}

void operator delete(void* storage) noexcept { release(storage); }
void operator delete[](void* storage) noexcept { release(storage); }
void operator delete(void* storage, size_t /*size*/) noexcept { release(storage); }
void operator delete[](void* storage, size_t /*size*/) noexcept { release(storage); }
void operator delete(void* storage, const nothrow_t& /*tag*/) noexcept { release(storage); }
void operator delete[](void* storage, const nothrow_t& /*tag*/) noexcept { release(storage); }
void operator delete(void* storage, align_val_t /*alignment*/) noexcept { release(storage); }
void operator delete[](void* storage, align_val_t /*alignment*/) noexcept { release(storage); }
void operator delete(void* storage, size_t /*size*/, align_val_t /*alignment*/) noexcept
{
    release(storage);
}
void operator delete[](void* storage, size_t /*size*/, align_val_t /*alignment*/) noexcept
{
    release(storage);
}
void operator delete(void* storage, align_val_t /*alignment*/, const nothrow_t& /*tag*/) noexcept
{
    release(storage);
}
void operator delete[](void* storage, align_val_t /*alignment*/, const nothrow_t& /*tag*/) noexcept
{
    release(storage);
}
// NOLINTEND(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)
