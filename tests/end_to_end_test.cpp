// End-to-end tests: the built program, run the ways a user runs it, each
// run in the watch (watched_call.h), whose child runs the program in its
// place, so that the watch's limits, its count of the processes left
// running and its words for an ending serve these runs as they serve the
// unit tests. Each run must exit with status 0, write nothing to standard
// error, take none of its input and leave no process running, its exit
// handlers' included; and, where its output can be kept, write exactly the
// expected bytes.
//
// What these runs do not see: a process that the program hands to another
// outside it, such as a service that a daemon manager starts; and what a
// locale that the machine has would change in how the values are written
// (the unit tests fail a program that looks at the environment at all).

#include "reporting.h"
#include "watched_call.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string kProgram = PROGRAM;
const std::string kOutOfMemoryProgram = OUT_OF_MEMORY_PROGRAM;
const std::string kValgrind = VALGRIND;
// As the budget counts the runs' time: every run is the program's.
const std::string kTheProgram = "max_to_end";

std::string expectedOutput()
{
    std::ifstream file(EXPECTED_OUTPUT_FILE, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A descriptor of the test's process, closed as it goes. The run's
// process, a child of it, opens one again by its path, through /proc,
// since the watch hands the code no descriptor but the standard streams.
class Held {
public:
    explicit Held(int descriptor) : descriptor_(descriptor) {}
    ~Held() { close(descriptor_); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Held(Held&&) = delete;
    Held& operator=(Held&&) = delete;

    [[nodiscard]] int get() const { return descriptor_; }
    [[nodiscard]] std::string path() const
    {
        return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(descriptor_);
    }
    // Everything that can be read from it now, without waiting.
    [[nodiscard]] std::string rest() const
    {
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
        fcntl(descriptor_, F_SETFL, fcntl(descriptor_, F_GETFL) | O_NONBLOCK);
        std::string text;
        char chunk[4096];
        for (ssize_t got = 0; (got = read(descriptor_, chunk, sizeof chunk)) != 0;) {
            if (got > 0) {
                text.append(chunk, static_cast<std::size_t>(got));
            } else if (errno != EINTR) {
                break;
            }
        }
        return text;
    }

private:
    int descriptor_;
};

int pipeEnd(bool reading)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return -1;
    }
    const int readingEnd = ends[0];
    const int writingEnd = ends[1];
    close(reading ? writingEnd : readingEnd);
    return reading ? readingEnd : writingEnd;
}

// In the run's process: a descriptor opened as the given one.
void openAs(int descriptor, int opened)
{
    if (opened >= 0 && opened != descriptor) {
        dup2(opened, descriptor);
        close(opened);
    }
}

// What a way gives the program for its standard input and output, in
// place of the watch's own: the watch's input holds a few bytes and ends,
// and its output is kept.
enum class Input {
    kTheWatchs,
    kEmpty,          // /dev/null
    kNeverDelivers,  // a pipe that stays open and never delivers: a read waits for ever
};

enum class Output {
    kTheWatchs,
    kPipe,               // a pipe, which the test reads once the program has ended
    kPipeWithoutReader,  // a pipe whose reader has gone: every write fails
    kSocketWithoutPeer,  // a socket whose peer has gone: every write fails
    kClosed,
    kFull,      // /dev/full
    kTerminal,  // a pseudo-terminal, for standard input and error too
};

enum class Runner { kItself, kMemcheck };

struct Way : Row {
    std::string how;  // as a failure names the run
    Input input;
    Output output;
    std::vector<std::string> arguments;
    bool emptyEnvironment;
    Runner runner;
};

// Each way in a run of its own; the ways whose output cannot be kept check
// the rest.
const Way kWays[] = {
    {{"Plain"}, "run plainly", Input::kEmpty, Output::kTheWatchs, {}, false, Runner::kItself},
    {{"Arguments"},
     "run with the arguments --help -v 42 'two words' ''",
     Input::kEmpty,
     Output::kTheWatchs,
     {"--help", "-v", "42", "two words", ""},
     false,
     Runner::kItself},
    {{"Stdin"},
     "run with input",
     Input::kTheWatchs,
     Output::kTheWatchs,
     {},
     false,
     Runner::kItself},
    {{"OpenStdin"},
     "run with an input that never delivers",
     Input::kNeverDelivers,
     Output::kTheWatchs,
     {},
     false,
     Runner::kItself},
    {{"Terminal"},
     "run on a terminal",
     Input::kTheWatchs,
     Output::kTerminal,
     {},
     false,
     Runner::kItself},
    // No environment but for a home that does not exist and a locale that
    // may not be installed: a program that needs some variable, or that
    // writes another way where one is missing, fails here.
    {{"Environment"},
     "run with no environment but LC_ALL=de_DE.UTF-8 and HOME=/nonexistent",
     Input::kEmpty,
     Output::kTheWatchs,
     {},
     true,
     Runner::kItself},
    {{"Pipe"}, "run into a pipe", Input::kEmpty, Output::kPipe, {}, false, Runner::kItself},
    {{"PipeWithoutReader"},
     "run into a pipe whose reader has gone",
     Input::kEmpty,
     Output::kPipeWithoutReader,
     {},
     false,
     Runner::kItself},
    {{"SocketWithoutPeer"},
     "run into a socket whose peer has gone",
     Input::kEmpty,
     Output::kSocketWithoutPeer,
     {},
     false,
     Runner::kItself},
    {{"ClosedStdout"},
     "run with standard output closed",
     Input::kEmpty,
     Output::kClosed,
     {},
     false,
     Runner::kItself},
    {{"FullStdout"},
     "run with standard output full",
     Input::kEmpty,
     Output::kFull,
     {},
     false,
     Runner::kItself},
    // valgrind keeps its report apart from the program's standard error.
    {{"Memcheck"},
     "run under valgrind's memcheck",
     Input::kEmpty,
     Output::kTheWatchs,
     {},
     false,
     Runner::kMemcheck},
};

// What a run left: how it ended, the bytes it wrote to standard output,
// where they can be kept, and memcheck's report.
struct ProgramRun {
    WatchedCall call;
    std::string output;
    std::string memcheck;
};

// The run's process sets up its streams, its arguments and its
// environment, and runs the command in its place. SIGPIPE is at its
// default, whatever the test's caller set, as a shell starts a command, so
// that no caller can hide a program that dies of it. Where the command
// cannot be run, the process says why and exits with status 127.
[[noreturn]] void runInPlace(const Way& way, const std::vector<std::string>& command,
                             const std::string& input, const std::string& output)
{
    std::signal(SIGPIPE, SIG_DFL);
    switch (way.input) {
    case Input::kTheWatchs:
        break;
    case Input::kEmpty:
        openAs(STDIN_FILENO, open("/dev/null", O_RDONLY));  // NOLINT(*-vararg)
        break;
    case Input::kNeverDelivers:
        openAs(STDIN_FILENO, open(input.c_str(), O_RDONLY));  // NOLINT(*-vararg)
        break;
    }
    int ends[2] = {-1, -1};
    switch (way.output) {
    case Output::kTheWatchs:
        break;
    case Output::kPipe:
        openAs(STDOUT_FILENO, open(output.c_str(), O_WRONLY));  // NOLINT(*-vararg)
        break;
    case Output::kPipeWithoutReader:
        if (pipe(ends) == 0) {
            close(ends[0]);
            openAs(STDOUT_FILENO, ends[1]);
        }
        break;
    case Output::kSocketWithoutPeer:
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0) {
            close(ends[0]);
            openAs(STDOUT_FILENO, ends[1]);
        }
        break;
    case Output::kClosed:
        close(STDOUT_FILENO);
        break;
    case Output::kFull:
        openAs(STDOUT_FILENO, open("/dev/full", O_WRONLY));  // NOLINT(*-vararg)
        break;
    case Output::kTerminal: {
        const int terminal = open(output.c_str(), O_RDWR | O_NOCTTY);  // NOLINT(*-vararg)
        for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
            dup2(terminal, stream);
        }
        close(terminal);
        break;
    }
    }
    std::vector<char*> arguments(command.size() + 1, nullptr);
    std::transform(command.begin(), command.end(), arguments.begin(), [](const std::string& word) {
        return const_cast<char*>(word.c_str());  // NOLINT(*-const-cast): as execve takes them
    });
    // NOLINTBEGIN(cppcoreguidelines-pro-type-const-cast)
    char* const noEnvironment[] = {const_cast<char*>("LC_ALL=de_DE.UTF-8"),
                                   const_cast<char*>("HOME=/nonexistent"), nullptr};
    // NOLINTEND(cppcoreguidelines-pro-type-const-cast)
    execve(arguments.front(), arguments.data(), way.emptyEnvironment ? noEnvironment : environ);
    const std::string why = "cannot run " + command.front() + ": " + std::strerror(errno) + "\n";
    std::fputs(why.c_str(), stderr);
    std::_Exit(127);
}

// The name of a pseudo-terminal's other side, made ready to be opened.
std::string sideOf(int main)
{
    if (main < 0 || grantpt(main) != 0 || unlockpt(main) != 0) {
        return "";
    }
    return ptsname(main);  // NOLINT(concurrency-mt-unsafe): the test's process has one thread
}

// A pseudo-terminal whose output is written as it comes, newlines too, and
// which echoes nothing, and whose input never delivers: the test holds its
// two sides, so that what the program wrote stays to be read once it has
// ended.
struct Terminal {
    Held main{posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)};
    std::string sideName = sideOf(main.get());
    Held side{open(sideName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)};  // NOLINT(*-vararg)

    Terminal()
    {
        termios settings{};
        if (tcgetattr(side.get(), &settings) == 0) {
            settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
            settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            tcsetattr(side.get(), TCSANOW, &settings);
        }
    }
};

ProgramRun runOf(const Way& way)
{
    std::vector<std::string> command;
    std::chrono::milliseconds limit = kProgramLimit;
    const Held memcheck(memfd_create("memcheck", MFD_CLOEXEC));
    if (way.runner == Runner::kMemcheck) {
        command = {kValgrind,
                   "--tool=memcheck",
                   "--vgdb=no",
                   "--error-exitcode=1",
                   "--leak-check=full",
                   "--show-leak-kinds=all",
                   "--errors-for-leak-kinds=all",
                   "--log-file=" + memcheck.path()};
        limit = kMemcheckLimit;
    }
    command.push_back(kProgram);
    command.insert(command.end(), way.arguments.begin(), way.arguments.end());

    const Held neverDelivers(pipeEnd(false));  // its writing end, which writes nothing
    const Held pipe(pipeEnd(true));
    Terminal terminal;
    const std::string output = way.output == Output::kTerminal ? terminal.sideName : pipe.path();

    ProgramRun run;
    run.call = callWatched(
        kTheProgram,
        [&way, &command, &neverDelivers, &output] {
            runInPlace(way, command, neverDelivers.path(), output);
        },
        limit);
    switch (way.output) {
    case Output::kTheWatchs:
        run.output = run.call.output;
        break;
    case Output::kPipe:
        run.output = pipe.rest();
        break;
    case Output::kTerminal:
        run.output = terminal.main.rest();
        break;
    default:
        break;
    }
    lseek(memcheck.get(), 0, SEEK_SET);
    run.memcheck = memcheck.rest();
    return run;
}

// Where the output is kept, it is exactly the expected bytes.
bool keepsItsOutput(const Way& way)
{
    return way.output == Output::kTheWatchs || way.output == Output::kPipe ||
           way.output == Output::kTerminal;
}

class TheProgram : public testing::TestWithParam<Way> {};

TEST_P(TheProgram, WritesTheExpectedBytesAndExitsWithStatus0)
{
    const Way& way = GetParam();
    if (way.runner == Runner::kMemcheck) {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "this build carries AddressSanitizer, which cannot run under valgrind";
#endif
        if (kValgrind.empty()) {
            GTEST_SKIP() << "valgrind is not installed: install the Debian package valgrind";
        }
    }
    const ProgramRun run = runOf(way);
    const std::string program = kTheProgram + ", " + way.how + ",";
    // memcheck's findings, where valgrind ran to its end, come first: its
    // exit status, which says that it found some, follows from them.
    if (way.runner == Runner::kMemcheck && run.call.ending == Ending::kExited) {
        const std::size_t summary = run.memcheck.find("ERROR SUMMARY: ");
        const std::string found =
            run.memcheck.substr(summary == std::string::npos ? run.memcheck.size() : summary,
                                run.memcheck.find('\n', summary) - summary);
        ASSERT_PRED_FORMAT1(Holds{"memcheck found a memory error, or bytes left allocated, in " +
                                  program + " " +
                                  (found.empty() ? "and did not say how many" : found) + "\n" +
                                  excerptOf(run.memcheck)},
                            found.rfind("ERROR SUMMARY: 0 errors", 0) == 0);
    }
    if (!exitedWithStatus0(run.call, {kTheProgram, way.how})) {
        return;
    }
    EXPECT_PRED_FORMAT1(Holds{program + " wrote to standard error:\n" + excerptOf(run.call.error)},
                        run.call.error.empty());
    EXPECT_PRED_FORMAT1(Holds{program + " took bytes from its standard input"},
                        !run.call.inputRead);
    if (keepsItsOutput(way)) {
        EXPECT_PRED_FORMAT2(Same{"the bytes that " + program + " wrote to standard output"},
                            run.output, expectedOutput());
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, TheProgram, testing::ValuesIn(kWays), caseName<Way>);

// The copy of the program whose every allocation fails
// (failing_allocation.cpp): the uncaught std::bad_alloc ends it through
// std::terminate, which aborts, before it writes anything.
TEST(TheProgramWhoseAllocationsFail, EndsThroughBadAllocBeforeWritingAnything)
{
    const Way plainly{{"OutOfMemory"}, "run plainly",  Input::kEmpty, Output::kTheWatchs, {},
                      false,           Runner::kItself};
    const std::vector<std::string> command = {kOutOfMemoryProgram};
    const WatchedCall call = callWatched(
        kTheProgram, [&plainly, &command] { runInPlace(plainly, command, "", ""); }, kProgramLimit);
    const Subject program{"the copy of max_to_end whose every allocation fails"};
    if (call.ending == Ending::kNotCalled) {
        returned(call, program);
        return;
    }
    const bool aborted = call.ending == Ending::kKilled && call.signal == SIGABRT;
    const bool throughBadAlloc = call.error.find("std::bad_alloc") != std::string::npos;
    EXPECT_PRED_FORMAT1(Holds{"it did not end through std::bad_alloc, with SIGABRT and "
                              "std::terminate's words on standard error: " +
                              whatHappened(call, program) +
                              (call.error.empty() ? "\nIt wrote nothing to standard error." : "")},
                        aborted && throughBadAlloc && call.leftBehind.empty());
    EXPECT_PRED_FORMAT1(Holds{"it wrote " + std::to_string(call.output.size()) +
                              " bytes before it ran out of memory:\n" + excerptOf(call.output)},
                        call.output.empty());
}

}  // namespace
