// Runs a command as the end-to-end script runs the program: within a time
// limit, with no file it writes larger than 1 MiB, and as a subreaper, so
// that every process that the command starts and leaves running, from an
// exit handler say, comes back to it wherever it moved to, and is ended
// and counted once the command is over (left_behind.h). The command keeps
// this program's standard streams; what it came to goes to the report
// file, in two lines:
//
//   exited STATUS | killed SIGNAL | timed out
//   left COUNT
//
// Since the command is this program's child, not the shell's, no shell
// says anything of how it ended. Exits 0 where it could run the command
// and write the report, and 2 otherwise, saying why on standard error.
//
// Usage: run_to_the_end REPORT SECONDS COMMAND [ARGUMENT...]
#include "left_behind.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr rlim_t kMostWritten = rlim_t{1} << 20;

// How the command ended: its wait status, or nothing where it ran past
// its limit and was killed.
bool waitWithin(pid_t command, std::chrono::seconds limit, int& status)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto pause = std::chrono::microseconds(100);
    for (;;) {
        const pid_t got = waitpid(command, &status, WNOHANG);
        if (got == command) {
            return true;
        }
        if (got < 0 && errno != EINTR) {
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(command, SIGKILL);
            while (waitpid(command, &status, 0) < 0 && errno == EINTR) {
            }
            return false;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::cerr << "usage: run_to_the_end REPORT SECONDS COMMAND [ARGUMENT...]\n";
        return 2;
    }
    const std::string report = argv[1];
    const std::chrono::seconds limit(std::atoi(argv[2]));
    becomeSubreaper();
    const std::vector<pid_t> before = childrenOfThisProcess();

    const pid_t command = fork();
    if (command < 0) {
        std::cerr << "run_to_the_end: fork: " << std::strerror(errno) << '\n';
        return 2;
    }
    if (command == 0) {
        const rlimit mostWritten{kMostWritten, kMostWritten};
        setrlimit(RLIMIT_FSIZE, &mostWritten);
        execvp(argv[3], argv + 3);
        std::cerr << "run_to_the_end: cannot run " << argv[3] << ": " << std::strerror(errno)
                  << '\n';
        _exit(127);
    }
    int status = 0;
    const bool ended = waitWithin(command, limit, status);
    const std::size_t left = endChildrenSince(before);

    std::ofstream out(report);
    if (!ended) {
        out << "timed out\n";
    } else if (WIFSIGNALED(status)) {
        out << "killed " << WTERMSIG(status) << '\n';
    } else {
        out << "exited " << WEXITSTATUS(status) << '\n';
    }
    out << "left " << left << '\n';
    out.close();
    if (!out) {
        std::cerr << "run_to_the_end: cannot write " << report << '\n';
        return 2;
    }
    return 0;
}
