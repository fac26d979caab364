/*
 * Wraps the POSIX calls for descriptors and child processes, retrying a read or wait that a signal
 * interrupts.
 */
#include "descriptors.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

Descriptor::~Descriptor()
{
    // A moved-from Descriptor holds -1 and closes nothing.
    if (descriptor_ >= 0) {
        close(descriptor_);
    }
}

std::string Descriptor::path() const
{
    return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(descriptor_);
}

std::string restOf(int descriptor)
{
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(descriptor, chunk, sizeof chunk);
        if (got > 0) {
            text.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            return text;
        }
    }
}

std::string everythingIn(int file)
{
    // This moves the descriptor's own position.
    lseek(file, 0, SEEK_SET);
    return restOf(file);
}

int waitedFor(pid_t child)
{
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}
