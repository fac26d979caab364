#include "standard_streams.h"

#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>
#include <system_error>

namespace {

const std::string kInput = "9 8 7\n10\n";

int checked(int result, const char* what)
{
    if (result < 0) {
        throw std::system_error(errno, std::generic_category(), what);
    }
    return result;
}

// A new, empty file that no other process can see.
int temporaryFile()
{
    char name[] = "/tmp/standard_streams.XXXXXX";
    const int file = checked(mkstemp(name), "mkstemp");
    unlink(name);
    return file;
}

// The reading end of a pipe that holds text and then ends.
int pipeHolding(const std::string& text)
{
    int ends[2];
    checked(pipe(ends), "pipe");
    checked(static_cast<int>(write(ends[1], text.data(), text.size())), "write");
    close(ends[1]);
    return ends[0];
}

// Everything from the descriptor's position to its end.
std::string restOf(int descriptor)
{
    std::string text;
    char chunk[4096];
    for (ssize_t got = 0; (got = read(descriptor, chunk, sizeof chunk)) > 0;) {
        text.append(chunk, static_cast<std::size_t>(got));
    }
    return text;
}

std::string everythingIn(int file)
{
    lseek(file, 0, SEEK_SET);
    return restOf(file);
}

// Hands to the descriptors whatever the C and C++ streams still hold.
void flushEverything()
{
    std::cout.flush();
    std::clog.flush();
    std::fflush(nullptr);
}

}  // namespace

StandardStreamsWatch::StandardStreamsWatch()
    : savedInput_(checked(dup(STDIN_FILENO), "dup")),
      savedOutput_(checked(dup(STDOUT_FILENO), "dup")),
      savedError_(checked(dup(STDERR_FILENO), "dup")), inputLeft_(pipeHolding(kInput)),
      outputFile_(temporaryFile()), errorFile_(temporaryFile())
{
    flushEverything();
    checked(dup2(inputLeft_, STDIN_FILENO), "dup2");
    checked(dup2(outputFile_, STDOUT_FILENO), "dup2");
    checked(dup2(errorFile_, STDERR_FILENO), "dup2");
}

StandardStreamsWatch::~StandardStreamsWatch()
{
    if (watching_) {
        restore();
    }
    close(inputLeft_);
    close(outputFile_);
    close(errorFile_);
}

void StandardStreamsWatch::restore()
{
    flushEverything();
    dup2(savedInput_, STDIN_FILENO);
    dup2(savedOutput_, STDOUT_FILENO);
    dup2(savedError_, STDERR_FILENO);
    close(savedInput_);
    close(savedOutput_);
    close(savedError_);
    // What a read took into the C stream's buffer belongs to the pipe, and
    // must not be handed to a later read of the real standard input.
    __fpurge(stdin);
    std::clearerr(stdin);
    std::cin.clear();
    watching_ = false;
}

StandardStreamsSeen StandardStreamsWatch::stop()
{
    restore();
    return {everythingIn(outputFile_), everythingIn(errorFile_), restOf(inputLeft_) != kInput};
}
