// Linked into a copy of the program in place of the standard allocation
// function, so that the program runs as if memory were exhausted: every
// allocation through operator new, which is where std::vector gets its
// storage, fails.
#include <cstddef>
#include <new>

void* operator new(std::size_t /*size*/) { throw std::bad_alloc(); }
