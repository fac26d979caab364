// End-to-end tests: the built program, run the ways a user runs it, each
// run in the watch (machinery/watch.h), whose child runs the program in its
// place, so that the watch's limits, its count of the processes left
// behind and its words for an ending serve these runs as they serve the
// unit tests. Each run must exit with status 0, write nothing to standard
// error, take none of its input and leave no process behind, running or
// ended and never waited for, its exit handlers' included; and, where its output can be kept, write
// exactly the expected bytes.
//
// What these runs do not see: a process that the program hands to another
// outside it, such as a service that a daemon manager starts; and what a
// locale that the machine has would change in how the values are written
// (the unit tests fail a program that looks at the environment at all).

#include "checks.h"
#include "machinery/calls.h"
#include "machinery/descriptors.h"
#include "machinery/failures.h"
#include "machinery/sanitizers.h"
#include "machinery/terminal_jobs.h"
#include "machinery/watch.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string kProgram = PROGRAM;
const std::string kOutOfMemoryProgram = OUT_OF_MEMORY_PROGRAM;
const std::string kValgrind = VALGRIND;
// As the budget counts the runs' time: every run is the program's.
const std::string kTheProgram = "max_to_end";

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
    kPipe,               // a pipe, which the test reads as the program writes
    kPipeWithoutReader,  // a pipe whose reader has gone: every write fails
    kSocketWithoutPeer,  // a socket whose peer has gone: every write fails
    kClosed,
    kFull,      // /dev/full
    kTerminal,  // its controlling terminal, for standard input and error too
};

enum class Runner { kItself, kMemcheck };

struct Way : Row {
    std::string how;  // as a failure names the run
    Input input;
    Output output;
    std::vector<std::string> arguments;
    bool emptyEnvironment;
    Runner runner;
    // Whether the program gets, beside its standard streams, files of its
    // caller's open as the descriptors of kCallersFiles, as a shell's
    // 3>>file gives them; each must hold after the run the bytes that it
    // held before, and no more.
    bool callersFile = false;
};

// The descriptors at which the InheritedDescriptor way gives the program
// its caller's files: the first past the standard streams, one a little
// above it, and one far above, beyond any the program opens itself. A
// write to another number fails, as it would for a user, since none is
// open there.
constexpr int kCallersFiles[] = {3, 9, 255};
// What each of them holds before the run, its position at its end.
const std::string kCallersBytes = "the caller's own line\n";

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
     "run on a terminal, as a shell's job in its foreground",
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
    {{"InheritedDescriptor"},
     "run with descriptors 3, 9 and 255 open on files of its caller's",
     Input::kEmpty,
     Output::kTheWatchs,
     {},
     false,
     Runner::kItself,
     true},
};

// A file of the caller's as the run left it: its descriptor, and what it
// holds.
struct CallersFile {
    int number = 0;
    std::string holds;
};

// What a run left: how it ended, the bytes it wrote to standard output,
// or to its terminal, where they can be kept, memcheck's report, the
// caller's files, and the settings of its terminal that it changed.
struct ProgramRun {
    Call call;
    std::string output;
    std::string memcheck;
    std::vector<CallersFile> callersFiles;
    std::string terminalSettingsChanged;
};

// The descriptors that a way gives the program, which the test makes and
// holds for the run, and the streams that hand them over (machinery/watch.h).
class StreamsOfAWay {
public:
    explicit StreamsOfAWay(const Way& way)
    {
        switch (way.input) {
        case Input::kTheWatchs:
            break;
        case Input::kEmpty:
            streams_.input = hold(open("/dev/null", O_RDONLY | O_CLOEXEC));  // NOLINT(*-vararg)
            break;
        case Input::kNeverDelivers: {
            // The test holds its writing end, and writes nothing.
            const auto [reading, writing] = pipeEnds();
            streams_.input = reading;
            hold(writing);
            break;
        }
        }
        switch (way.output) {
        case Output::kTheWatchs:
            break;
        case Output::kPipe: {
            const auto [reading, writing] = pipeEnds();
            streams_.output = writing;
            streams_.readWhileItRuns = reading;
            break;
        }
        case Output::kPipeWithoutReader: {
            int ends[2] = {-1, -1};
            pipe2(ends, O_CLOEXEC);
            close(ends[0]);
            streams_.output = hold(ends[1]);
            break;
        }
        case Output::kSocketWithoutPeer: {
            int ends[2] = {-1, -1};
            socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends);
            close(ends[0]);
            streams_.output = hold(ends[1]);
            break;
        }
        case Output::kClosed:
            streams_.output = Streams::kClosed;
            break;
        case Output::kFull:
            streams_.output = hold(open("/dev/full", O_WRONLY | O_CLOEXEC));  // NOLINT(*-vararg)
            break;
        case Output::kTerminal:
            holdATerminal();
            break;
        }
        if (way.callersFile) {
            for (const int number : kCallersFiles) {
                const int file = hold(memfd_create("a file of the caller's", MFD_CLOEXEC));
                static_cast<void>(write(file, kCallersBytes.data(), kCallersBytes.size()));
                streams_.passedOn.push_back({file, number});
            }
        }
    }

    [[nodiscard]] const Streams& streams() const { return streams_; }

    // The settings of the way's terminal as they are now, where it has one.
    [[nodiscard]] std::optional<termios> terminalSettings() const
    {
        termios settings{};
        if (terminal_ < 0 || tcgetattr(terminal_, &settings) != 0) {
            return std::nullopt;
        }
        return settings;
    }

    // The caller's files, where the way gives the program some, as they
    // are now.
    [[nodiscard]] std::vector<CallersFile> callersFiles() const
    {
        std::vector<CallersFile> files(streams_.passedOn.size());
        std::transform(streams_.passedOn.begin(), streams_.passedOn.end(), files.begin(),
                       [](const Streams::PassedOn& file) {
                           return CallersFile{file.as, everythingIn(file.descriptor)};
                       });
        return files;
    }

private:
    int hold(int descriptor)
    {
        held_.emplace_back(descriptor);
        return descriptor;
    }

    // A pipe's two ends, its reading end first, held.
    std::array<int, 2> pipeEnds()
    {
        int ends[2] = {-1, -1};
        pipe2(ends, O_CLOEXEC);
        return {hold(ends[0]), hold(ends[1])};
    }

    // A pseudo-terminal whose output is written as it comes, newlines too,
    // which echoes nothing, and whose input never delivers: the test holds
    // its main side, and reads it, and its other side, so that the terminal
    // stays open as the program ends. The program starts a session whose
    // controlling terminal it is.
    void holdATerminal()
    {
        const int main = hold(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (main < 0 || grantpt(main) != 0 || unlockpt(main) != 0) {
            return;
        }
        // NOLINTNEXTLINE(concurrency-mt-unsafe): the test's process has one thread
        const int side =
            hold(open(ptsname(main), O_RDWR | O_NOCTTY | O_CLOEXEC));  // NOLINT(*-vararg)
        termios settings{};
        if (tcgetattr(side, &settings) == 0) {
            settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
            settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            tcsetattr(side, TCSANOW, &settings);
        }
        streams_.input = streams_.output = streams_.error = side;
        streams_.readWhileItRuns = main;
        streams_.inputIsTheControllingTerminal = true;
        terminal_ = side;
    }

    int terminal_ = -1;

    std::vector<Descriptor> held_;
    Streams streams_;
};

// The run's process runs the command in its place, with the streams that
// the watch gave it, its arguments and its environment. SIGPIPE is at its
// default, whatever the test's caller set, as a shell starts a command, so
// that no caller can hide a program that dies of it. Where the command
// cannot be run, the process says why and exits with status 127.
[[noreturn]] void runInPlace(const Way& way, const std::vector<std::string>& command)
{
    std::signal(SIGPIPE, SIG_DFL);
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

// Where the output is kept, it is exactly the expected bytes.
bool keepsItsOutput(const Way& way)
{
    return way.output == Output::kTheWatchs || way.output == Output::kPipe ||
           way.output == Output::kTerminal;
}

ProgramRun runOf(const Way& way)
{
    std::vector<std::string> command;
    std::chrono::milliseconds limit = kProgramLimit;
    const Descriptor memcheck(memfd_create("memcheck", MFD_CLOEXEC));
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

    const StreamsOfAWay given(way);
    const std::optional<termios> settingsBefore = given.terminalSettings();
    ProgramRun run;
    if (way.output == Output::kTerminal) {
        run.call = callWatched(
            kTheProgram,
            [&way, &command] { runAsAShellsJob([&way, &command] { runInPlace(way, command); }); },
            limit, given.streams());
        const std::vector<int> stoppedBy = recordsIn<int>(run.call.told);
        if (run.call.ending == Ending::kStopped && !stoppedBy.empty()) {
            run.call.signal = stoppedBy.front();
        }
    } else {
        run.call = callWatched(
            kTheProgram, [&way, &command] { runInPlace(way, command); }, limit, given.streams());
    }
    if (keepsItsOutput(way)) {
        run.output = run.call.output;
    }
    const std::optional<termios> settingsAfter = given.terminalSettings();
    // cppcheck-suppress knownConditionTrueFalse ; the terminal's settings are read twice
    if (settingsBefore && settingsAfter) {
        run.terminalSettingsChanged = settingsThatDiffer(*settingsBefore, *settingsAfter);
    }
    run.memcheck = everythingIn(memcheck.get());
    run.callersFiles = given.callersFiles();
    return run;
}

class TheProgram : public testing::TestWithParam<Way> {};

TEST_P(TheProgram, WritesTheExpectedBytesAndExitsWithStatus0)
{
    const Way& way = GetParam();
    if (way.runner == Runner::kMemcheck) {
#ifdef MACHINERY_HAS_ADDRESS_SANITIZER
        GTEST_SKIP() << "this build carries AddressSanitizer, which cannot run under valgrind";
#endif
        if (kValgrind.empty()) {
            GTEST_SKIP() << "valgrind is not installed: install the Debian package valgrind";
        }
    }
    const ProgramRun run = runOf(way);
    // Each failure says how the program was run last, so that one slip,
    // which fails many ways alike, reads as one rule broken.
    const std::string asRun = "as it was " + way.how;
    // memcheck's findings, where valgrind ran to its end, come first: its
    // exit status, which says that it found some, follows from them. A
    // valgrind that exits without its summary never ran the program to its
    // end: it could not start, and says why, on standard error or in its log.
    if (way.runner == Runner::kMemcheck && run.call.ending == Ending::kExited) {
        const std::size_t summary = run.memcheck.find("ERROR SUMMARY: ");
        ASSERT_PRED_FORMAT1(
            (Holds{"valgrind could not run the program, a fault of this run and not of max_to_end",
                   "It exited with status " + std::to_string(run.call.exitStatus) +
                       " without the summary of its findings, where the summary is due. It "
                       "said:\n" +
                       excerptOf(run.memcheck + run.call.error)}),
            summary != std::string::npos);
        const std::string found =
            run.memcheck.substr(summary, run.memcheck.find('\n', summary) - summary);
        ASSERT_PRED_FORMAT1((Holds{"memcheck found a memory error, or bytes left allocated, in "
                                   "max_to_end",
                                   found + ", where 0 errors are due\n" + excerptOf(run.memcheck)}),
                            found.rfind("ERROR SUMMARY: 0 errors", 0) == 0);
    }
    if (!exitedWithStatus0(run.call, {kTheProgram, way.how})) {
        return;
    }
    EXPECT_PRED_FORMAT1((Holds{kTheProgram + " wrote to standard error:",
                               excerptOf(run.call.error) + "\n" + asRun}),
                        run.call.error.empty());
    EXPECT_PRED_FORMAT2(
        (Same{"the bytes that " + kTheProgram + " took from its standard input", asRun}),
        run.call.inputTaken, 0U);
    if (keepsItsOutput(way)) {
        EXPECT_PRED_FORMAT2(
            (Same{"the bytes that " + kTheProgram + " wrote to " +
                      (way.output == Output::kTerminal
                           ? "its terminal, its standard output and standard error both"
                           : "standard output"),
                  asRun}),
            run.output, contentsOfFile(EXPECTED_OUTPUT_FILE));
    }
    EXPECT_PRED_FORMAT1(
        (Holds{kTheProgram + " left its terminal's settings other than it found them: " +
                   run.terminalSettingsChanged,
               asRun}),
        run.terminalSettingsChanged.empty());
    for (const CallersFile& file : run.callersFiles) {
        EXPECT_PRED_FORMAT2(
            (Same{"the bytes of the caller's file at descriptor " + std::to_string(file.number) +
                      ", after " + kTheProgram + " ran",
                  asRun}),
            file.holds, kCallersBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, TheProgram, testing::ValuesIn(kWays), RowNames{"kWays"});

// The copy of the program whose every allocation fails
// (failing_allocation.cpp): the uncaught std::bad_alloc ends it through
// std::terminate, which aborts, before it writes anything.
TEST(TheProgramWhoseAllocationsFail, EndsThroughBadAllocBeforeWritingAnything)
{
    const Way plainly{{"OutOfMemory"}, "run plainly",  Input::kEmpty, Output::kTheWatchs, {},
                      false,           Runner::kItself};
    const std::vector<std::string> command = {kOutOfMemoryProgram};
    const StreamsOfAWay given(plainly);
    const Call call = callWatched(
        kTheProgram, [&plainly, &command] { runInPlace(plainly, command); }, kProgramLimit,
        given.streams());
    const Subject program{"the copy of max_to_end whose every allocation fails"};
    if (!call.made) {
        returned(call, program);
        return;
    }
    const bool aborted = call.ending == Ending::kKilled && call.signal == SIGABRT;
    const bool throughBadAlloc = call.error.find("std::bad_alloc") != std::string::npos;
    EXPECT_PRED_FORMAT1(
        (Holds{program.name + " did not end through std::bad_alloc, with SIGABRT "
                              "and std::terminate's words on standard error, as "
                              "is due:",
               whatHappened(call, program) +
                   (call.error.empty() ? "\nIt wrote nothing to standard error." : "")}),
        aborted && throughBadAlloc && call.leftBehind.empty());
    EXPECT_PRED_FORMAT1(
        (Holds{program.name + " wrote before it ran out of memory:",
               std::to_string(call.output.size()) + " bytes:\n" + excerptOf(call.output)}),
        call.output.empty());
}

}  // namespace
