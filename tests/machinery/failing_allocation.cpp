// Linked into a copy of the program in place of the standard allocation
// function, so that the program runs as if memory were exhausted: every
// allocation through operator new, which is where std::vector gets its
// storage, fails as the standard's does when it finds no storage. It calls
// the installed new-handler, if there is one, and tries again; without one,
// it throws std::bad_alloc.
#include <cstddef>
#include <new>

void* operator new(std::size_t /*size*/)
{
    for (;;) {
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) {
            throw std::bad_alloc();
        }
        handler();
    }
}
