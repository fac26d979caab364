#include "watched_call.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <system_error>

namespace {

const std::string kInput = "9 8 7\n10\n";

std::size_t& environmentReads()
{
    static std::size_t count = 0;
    return count;
}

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
    char name[] = "/tmp/watched_call.XXXXXX";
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

// Hands to the descriptors whatever the C and C++ streams still hold, so
// that nothing is written twice, by this process and by the child.
void flushEverything()
{
    std::cout.flush();
    std::clog.flush();
    std::fflush(nullptr);
}

// What the child tells once the code has returned.
struct Returned {
    std::size_t environmentReads;
};

// The files and pipes of one watched call, as the parent sets them up.
struct Descriptors {
    int input;
    int output;
    int error;
    int report;
    int returned;  // the writing end of the pipe that tells that the code returned
};

// noexcept, so that an exception that leaves the code ends the child
// through std::terminate, as it would end the program.
[[noreturn]] void runChild(const std::function<void(int report)>& code,
                           const Descriptors& descriptors) noexcept
{
    dup2(descriptors.input, STDIN_FILENO);
    dup2(descriptors.output, STDOUT_FILENO);
    dup2(descriptors.error, STDERR_FILENO);
    const std::size_t readsBefore = environmentReads();
    code(descriptors.report);
    const Returned told{environmentReads() - readsBefore};
    flushEverything();
    report(descriptors.returned, told);
    // Past the code, nothing of this process may run: no destructors, no
    // handlers registered with atexit, no flush of what the parent wrote.
    _exit(0);
}

// How the child ended, as waitpid tells it.
int endOf(pid_t child)
{
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "waitpid");
        }
    }
    return status;
}

}  // namespace

// Linked into the unit tests in place of the C library's getenv, so that the
// watch sees every look at the environment that the program's code makes,
// or the C++ library on its behalf.
extern "C" char* getenv(const char* name) noexcept
{
    ++environmentReads();
    const std::size_t length = std::strlen(name);
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, name, length) == 0 && (*entry)[length] == '=') {
            return *entry + length + 1;
        }
    }
    return nullptr;
}

WatchedCall watchCall(const std::function<void(int report)>& code)
{
    int returned[2];
    checked(pipe(returned), "pipe");
    const Descriptors descriptors{pipeHolding(kInput), temporaryFile(), temporaryFile(),
                                  temporaryFile(), returned[1]};

    flushEverything();
    const pid_t child = checked(fork(), "fork");
    if (child == 0) {
        close(returned[0]);
        runChild(code, descriptors);
    }
    close(returned[1]);

    WatchedCall call;
    call.status = endOf(child);
    const std::string told = restOf(returned[0]);
    call.returned = told.size() == sizeof(Returned);
    if (call.returned) {
        call.environmentReads = recordsIn<Returned>(told).front().environmentReads;
    }
    call.report = everythingIn(descriptors.report);
    call.output = everythingIn(descriptors.output);
    call.error = everythingIn(descriptors.error);
    call.inputRead = restOf(descriptors.input) != kInput;
    for (const int descriptor : {descriptors.input, descriptors.output, descriptors.error,
                                 descriptors.report, returned[0]}) {
        close(descriptor);
    }
    return call;
}

std::string notReturned(const WatchedCall& call, const std::string& who)
{
    std::string failure = who;
    if (WIFSIGNALED(call.status)) {
        const int signal = WTERMSIG(call.status);
        failure += " crashed: its process was killed by signal " + std::to_string(signal) + " (" +
                   strsignal(signal) + ").";
    } else {
        failure += " ended its process without returning: it exited with status " +
                   std::to_string(WEXITSTATUS(call.status)) + ".";
    }
    if (!call.error.empty()) {
        failure += " It wrote to standard error:\n" + call.error;
    }
    return failure;
}
