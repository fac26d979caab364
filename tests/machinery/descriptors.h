// A descriptor of the test's process, closed as it goes, what can be read
// of one, and a child waited for: what the watch and the end-to-end runs
// share of the C library's files and processes.
#pragma once

#include <sys/types.h>

#include <string>

class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor();
    Descriptor(Descriptor&& other) noexcept : descriptor_(other.descriptor_)
    {
        other.descriptor_ = -1;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;

    [[nodiscard]] int get() const { return descriptor_; }
    // Its name, by which another process, valgrind say, opens it again.
    [[nodiscard]] std::string path() const;

private:
    int descriptor_;
};

// Everything from the descriptor's position to its end.
std::string restOf(int descriptor);

// Everything in the file that the descriptor holds, from its start.
std::string everythingIn(int file);

// Waits for the child, however often a signal breaks the wait; its status,
// as waitpid gives it.
int waitedFor(pid_t child);
