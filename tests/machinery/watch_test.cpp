// Tests of the watch itself, and of how a test reports what it saw, on code
// of their own that does to it what a slip in the program's code could:
// each case says how the watch must tell it. A watch that runs in a watched
// call is that call's alone, so the cases that time out run inside one, and
// leave this process as it was.

#include "differences.h"
#include "excerpts.h"
#include "machinery/calls.h"
#include "machinery/causes.h"
#include "machinery/descriptors.h"
#include "machinery/failures.h"
#include "machinery/last_words.h"
#include "machinery/left_behind.h"
#include "machinery/printer.h"
#include "machinery/processes.h"
#include "machinery/rows.h"
#include "machinery/sanitizers.h"
#include "machinery/watch.h"
#include "reports.h"
#include "text.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// The limit of the watch's own calls that are meant to time out, short, so
// that the watch's tests take no longer than the program's.
constexpr std::chrono::milliseconds kShortLimit{50};
// What each call of the cases that spend a budget takes by the budget's
// clock: two of them leave a third kShortLimit of it.
constexpr std::chrono::milliseconds kStep{5000};

// What the code did to its process, and how the watch must tell it.
struct EndingCase : Row {
    void (*code)();
    Ending ending;
    int exitStatus;  // where it exited
    int signal;      // where a signal ended or stopped it
    bool recordSpoiled;
};

// Writes 2 MiB to standard error, twice what the watch lets through.
void writeTooMuchToStandardError()
{
    const std::string block(4096, 'e');
    for (int blocks = 0; blocks < 512; ++blocks) {
        std::fwrite(block.data(), 1, block.size(), stderr);
    }
}

// The same to standard output.
void writeTooMuchToStandardOutput()
{
    const std::string block(4096, 'o');
    for (int blocks = 0; blocks < 512; ++blocks) {
        std::fwrite(block.data(), 1, block.size(), stdout);
    }
}

// Tells the test more than it keeps.
void tellTooMuch()
{
    const std::vector<char> block(std::size_t{1} << 20, 't');
    for (int blocks = 0; blocks < 5; ++blocks) {
        tellTheTest(block);
    }
}

// A stray store over the start of the memory that the watch shares with
// this process: the one shared mapping of /dev/zero that the watched
// process holds.
void storeIntoTheRecord()
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find(" rw-s ") != std::string::npos &&
            line.find("/dev/zero") != std::string::npos) {
            const unsigned long start = std::stoul(line, nullptr, 16);
            // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr)
            std::memset(reinterpret_cast<void*>(start), 0x7f, 512);
        }
    }
}

const EndingCase kEndingCases[] = {
    {{"ReturnsAndIsHeard"}, [] { tellTheTest(42); }, Ending::kReturned, 0, 0, false},
    {{"ExitsWithItsStatus"}, [] { std::exit(3); }, Ending::kExited, 3, 0, false},
    {{"ExitsWithStatus0WithoutReturning"}, [] { std::_Exit(0); }, Ending::kExited, 0, 0, false},
    {{"IsKilledBySignal"}, [] { std::raise(SIGTERM); }, Ending::kKilled, 0, SIGTERM, false},
    {{"ThrowsAndEndsThroughTerminate"},
     [] { throw std::runtime_error("thrown"); },
     Ending::kKilled,
     0,
     SIGABRT,
     false},
    {{"StopsItself"}, [] { std::raise(SIGSTOP); }, Ending::kStopped, 0, SIGSTOP, false},
    {{"WritesWithoutEnd"}, writeTooMuchToStandardError, Ending::kKilled, 0, SIGXFSZ, false},
    {{"TellsWithoutEnd"}, tellTooMuch, Ending::kFlooded, 0, SIGKILL, false},
    {{"StoresIntoTheRecord"}, storeIntoTheRecord, Ending::kExited, 0, 0, true},
    // A signal that no sanitizer handles itself.
    {{"StoresIntoTheRecordAndIsKilled"},
     [] {
         storeIntoTheRecord();
         std::raise(SIGTERM);
     },
     Ending::kKilled,
     0,
     SIGTERM,
     true},
};

class WatchedCallEnding : public testing::TestWithParam<EndingCase> {};

TEST_P(WatchedCallEnding, IsToldAsItHappened)
{
    const EndingCase& testCase = GetParam();
    const Outcome call = watchCall(testCase.code);
    EXPECT_EQ(static_cast<int>(call.ending), static_cast<int>(testCase.ending))
        << "how the call ended, as the watch's Ending counts";
    EXPECT_EQ(call.exitStatus, testCase.exitStatus) << "the exit status";
    EXPECT_EQ(call.signal, testCase.signal) << "the signal";
    EXPECT_EQ(call.recordSpoiled, testCase.recordSpoiled) << "whether the record was spoiled";
    if (testCase.ending == Ending::kReturned) {
        EXPECT_EQ(recordsIn<int>(call.told), std::vector<int>{42}) << "what the code told";
    }
}

INSTANTIATE_TEST_SUITE_P(Code, WatchedCallEnding, testing::ValuesIn(kEndingCases),
                         RowNames{"kEndingCases"});

// A watch run in a watched call, whose findings the outer call hands back.
template <typename Record>
std::vector<Record> toldByAWatchInAWatch(void (*code)())
{
    const Outcome outer = watchCall(code);
    EXPECT_EQ(static_cast<int>(outer.ending), static_cast<int>(Ending::kReturned))
        << "the watched call that ran the watch\n"
        << excerptOf(outer.error);
    return recordsIn<Record>(outer.told);
}

void loopForEver()
{
    // Unsigned, so that the count wraps rather than overflow.
    for (volatile unsigned spin = 0;; spin = spin + 1U) {
    }
}

// A recursion that overflows the stack that it runs on long before its
// depth could reach its end.
// NOLINTNEXTLINE(misc-no-recursion)
__attribute__((noinline)) int overflowTheStack(int depth)
{
    if (depth == std::numeric_limits<int>::max()) {
        return 0;
    }
    const volatile char frame[256] = {};
    return overflowTheStack(depth + 1) + frame[0];
}

// What a watch in a watch saw of a call that timed out, and of the call
// after it.
struct AfterAHang {
    Ending hung;
    long took;  // in milliseconds, from before the call to after it
    bool nextMade;
    long limitNamed;  // in milliseconds
};

TEST(AWatchedCallThatTimesOut, IsEndedAtItsLimitAndTheLaterCallsOfItsProgramAreNotMade)
{
    const auto told = toldByAWatchInAWatch<AfterAHang>([] {
        endHangsWithoutTheirStack();
        const auto start = std::chrono::steady_clock::now();
        const Call hung = callWatched("the loop", loopForEver, kShortLimit);
        const auto took = std::chrono::steady_clock::now() - start;
        const Call next = callWatched("the empty code", [] {});
        tellTheTest(AfterAHang{hung.ending,
                               std::chrono::duration_cast<std::chrono::milliseconds>(took).count(),
                               next.made, next.earlierHang.limit.count()});
    });
    ASSERT_EQ(told.size(), 1U);
    EXPECT_EQ(static_cast<int>(told.front().hung), static_cast<int>(Ending::kTimedOut));
    // Not before its limit, nor anywhere near the default one, which a watch
    // that ignored the limit given would wait out, past the outer call's
    // own: a busy machine lengthens the call by what a call costs, a tenth
    // of a second at most, far less than the gap between the two.
    EXPECT_GE(told.front().took, kShortLimit.count()) << "ms that the call took, ended early";
    EXPECT_LT(told.front().took, (kTimeLimit / 2).count())
        << "ms that the call took, ended long after its limit";
    EXPECT_FALSE(told.front().nextMade) << "the call after it was made";
    EXPECT_EQ(told.front().limitNamed, kShortLimit.count())
        << "the limit of the call that timed out, as the call after it names it";
}

// A thread or a process of the code's that asks the process that watches
// the call to end it, as the run's limit would, once it runs, and then
// runs on.
void askForTheEndAndLoopForEver(pid_t watch)
{
    kill(watch, SIGUSR1);
    loopForEver();
}

// What reached standard error of a call that a watch in a watch ended.
struct ErrorSeen {
    char error[8192];
};

// Where the code that runs, while the rest of the call waits for it, is.
struct WhereItRuns : Row {
    void (*code)();
};

const WhereItRuns kWhereItRuns[] = {
    {{"InAThreadOfTheCalls"},
     [] {
         std::thread loop(askForTheEndAndLoopForEver, getppid());
         loop.join();
     }},
    {{"InAProcessThatTheCallStarted"},
     [] {
         const pid_t watch = getppid();
         const pid_t loop = fork();
         if (loop == 0) {
             askForTheEndAndLoopForEver(watch);
         }
         waitpid(loop, nullptr, 0);
     }},
};

class AHungCallsStack : public testing::TestWithParam<WhereItRuns> {};

// Where AddressSanitizer is built in, the stack of the code that runs, not
// of the main thread that waits for it, under a heading that says the
// watch asked for it. The call is ended when the code asks, not at a
// limit, so that it runs by then however busy the machine.
TEST_P(AHungCallsStack, IsTheStackOfTheCodeThatRunsUnderTheWatchsHeading)
{
    if (!aHangsStackIsPrinted()) {
        GTEST_SKIP() << "this build carries no AddressSanitizer";
    }
    // The row's code, where the outer call, which takes no capture, finds it.
    static void (*code)() = nullptr;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
    code = GetParam().code;
    const std::vector<ErrorSeen> told = toldByAWatchInAWatch<ErrorSeen>([] {
        std::signal(SIGUSR1, [](int signal) { endTheWatchedCallAndRaise(signal); });
        const Outcome call = watchCall(code);
        ErrorSeen seen{};
        call.error.copy(seen.error, sizeof seen.error - 1);
        tellTheTest(seen);
    });
    ASSERT_EQ(told.size(), 1U);
    const std::string error = told.front().error;
    EXPECT_NE(error.find("AddressSanitizer: ABRT"), std::string::npos)
        << "the stack, on standard error:\n"
        << excerptOf(error);
    EXPECT_NE(error.find("in askForTheEndAndLoopForEver"), std::string::npos)
        << "the stack, on standard error:\n"
        << excerptOf(error);
    EXPECT_EQ(error.rfind("[the watch ended the call at its limit, and asked AddressSanitizer "
                          "for this stack first, with SIGABRT]\n",
                          0),
              0U)
        << "the stack's heading, on standard error:\n"
        << excerptOf(error);
}

INSTANTIATE_TEST_SUITE_P(Hangs, AHungCallsStack, testing::ValuesIn(kWhereItRuns),
                         RowNames{"kWhereItRuns"});

TEST(AWatchedCallThatTimesOut, IsForgottenWhenItsProgramRunsItsTestsAgain)
{
    const auto endings = toldByAWatchInAWatch<Ending>([] {
        endHangsWithoutTheirStack();
        callWatched("the loop", loopForEver, kShortLimit);
        startCallsAfresh();
        tellTheTest(callWatched("the empty code", [] {}).ending);
    });
    EXPECT_EQ(endings, std::vector<Ending>{Ending::kReturned});
}

// What a watch in a watch saw of four calls that share a budget: two of
// code that returns at once, one that would go on for ever, and one after
// them. The two tests of the budget read one run of it, so that the
// watch's tests wait out one budget, not two.
struct AfterTheBudget {
    Ending first;
    Ending third;
    long thirdLimit;  // in milliseconds
    long thirdBudget;
    char spentBy[512];  // as the third names it
    bool fourthMade;
    long budgetNamed;  // by the fourth, as the one that its hang spent
};

// A clock for the budget that moves on by a step at each reading, so that
// each call takes one step by it, however long it really takes on a busy
// machine: with steps of kStep, the first two calls have the default limit
// of real time, far from what they cost, and leave the third kShortLimit.
BudgetClock aClockOfStepsOf(std::chrono::milliseconds step)
{
    auto now = std::make_shared<std::chrono::steady_clock::time_point>();
    return [now, step] { return *now += step; };
}

const AfterTheBudget& theBudgetsRun()
{
    static const AfterTheBudget run = [] {
        const auto told = toldByAWatchInAWatch<AfterTheBudget>([] {
            endHangsWithoutTheirStack();
            startCallsAfresh(2 * kStep + kShortLimit, aClockOfStepsOf(kStep));
            const auto quick = [] {};
            const Call first = callWatched("the quick code", quick);
            callWatched("the quick code", quick);
            const Call third = callWatched("the loop", loopForEver);
            const Call fourth = callWatched("the empty code", [] {});
            AfterTheBudget after{first.ending,
                                 third.ending,
                                 third.limit.count(),
                                 third.budget.count(),
                                 {},
                                 fourth.made,
                                 fourth.earlierHang.budget.count()};
            third.spentBy.copy(after.spentBy, sizeof after.spentBy - 1);
            tellTheTest(after);
        });
        return told.size() == 1 ? told.front() : AfterTheBudget{};
    }();
    return run;
}

TEST(CallsThatSpendTheirProgramsBudget, AreEndedWhereItRunsOutAndTheLaterCallsAreNotMade)
{
    const AfterTheBudget& calls = theBudgetsRun();
    const long budget = (2 * kStep + kShortLimit).count();
    EXPECT_EQ(static_cast<int>(calls.first), static_cast<int>(Ending::kReturned))
        << "the call within the budget";
    EXPECT_EQ(static_cast<int>(calls.third), static_cast<int>(Ending::kTimedOut))
        << "the call that spent the rest of it";
    EXPECT_EQ(calls.thirdLimit, kShortLimit.count())
        << "the limit of that call, what was left of the budget";
    EXPECT_EQ(calls.thirdBudget, budget) << "the budget, as that call names it";
    EXPECT_FALSE(calls.fourthMade) << "the call after them was made";
    EXPECT_EQ(calls.budgetNamed, budget) << "the budget, as the call after them names it";
}

TEST(CallsThatSpendTheirProgramsBudget, NameTheCodeWhoseCallsTookLongest)
{
    EXPECT_EQ(std::string(theBudgetsRun().spentBy),
              "this test program's 3 calls took 15.0 s in all, and the 2 calls of the quick "
              "code the longest of them, 10.0 s, 5.0 s a call");
}

// Starts a process that leaves the code's process group through setsid(),
// as a daemon does, and sleeps; tells the test its number.
void leaveASleeperBehind()
{
    int ends[2];
    if (pipe(ends) != 0) {
        return;
    }
    const pid_t child = fork();
    if (child == 0) {
        // Its own child, which calls setsid(), and runs sleep, outlives it;
        // the end of a pipe that closes as sleep starts tells it when.
        int started[2];
        if (pipe2(started, O_CLOEXEC) != 0) {
            _exit(1);
        }
        const pid_t sleeper = fork();
        if (sleeper == 0) {
            setsid();
            execlp("sleep", "sleep", "20", nullptr);  // NOLINT(*-vararg)
            _exit(127);
        }
        close(started[1]);
        char none = 0;
        static_cast<void>(read(started[0], &none, 1));
        static_cast<void>(write(ends[1], &sleeper, sizeof sleeper));
        _exit(0);
    }
    waitpid(child, nullptr, 0);
    pid_t sleeper = 0;
    if (read(ends[0], &sleeper, sizeof sleeper) == sizeof sleeper) {
        tellTheTest(sleeper);
    }
}

// What a watch counted of the sleeper, whether it named it by its command,
// and whether it ran on after the call.
struct LeftBehind {
    std::size_t counted;
    bool named;
    pid_t sleeper;
    bool stillRuns;
};

LeftBehind sleeperLeftBehind()
{
    const Outcome call = watchCall(leaveASleeperBehind);
    const std::vector<pid_t> sleepers = recordsIn<pid_t>(call.told);
    const pid_t sleeper = sleepers.empty() ? 0 : sleepers.front();
    return {call.leftBehind.size(), call.leftBehind == std::vector<LeftProcess>{{"sleep 20"}},
            sleeper, sleeper > 0 && kill(sleeper, 0) == 0};
}

// Where the watch that meets the sleeper runs.
struct WatchPlace : Row {
    LeftBehind (*watch)();
};

const WatchPlace kWatchPlaces[] = {
    {{"InTheTestsProcess"}, sleeperLeftBehind},
    {{"InAWatchInAWatch"},
     [] {
         const auto told =
             toldByAWatchInAWatch<LeftBehind>([] { tellTheTest(sleeperLeftBehind()); });
         return told.empty() ? LeftBehind{0, false, 0, false} : told.front();
     }},
};

class AProcessThatTheCodeLeavesBehind : public testing::TestWithParam<WatchPlace> {};

TEST_P(AProcessThatTheCodeLeavesBehind, IsCountedAndDoesNotOutliveTheCall)
{
    const LeftBehind left = GetParam().watch();
    EXPECT_NE(left.sleeper, 0) << "the sleeper's number, as the code told it";
    EXPECT_EQ(left.counted, 1U) << "processes left behind";
    EXPECT_TRUE(left.named) << "the process left behind, named by its command, sleep 20";
    EXPECT_FALSE(left.stillRuns) << "the sleeper still runs after the call";
}

INSTANTIATE_TEST_SUITE_P(Watches, AProcessThatTheCodeLeavesBehind, testing::ValuesIn(kWatchPlaces),
                         RowNames{"kWatchPlaces"});

TEST(AProcessThatTheTestStartedBeforeTheCall, IsLeftToTheTestToWaitFor)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char got = 0;
        close(ends[1]);
        _exit(read(ends[0], &got, 1) == 0 ? 0 : 1);
    }
    close(ends[0]);
    const Outcome call = watchCall([] {});
    close(ends[1]);  // which lets the child end
    int status = -1;
    EXPECT_EQ(waitpid(child, &status, 0), child) << "the test's own child was waited for already";
    EXPECT_EQ(status, 0) << "how the test's own child ended";
    EXPECT_TRUE(call.leftBehind.empty()) << "processes left behind";
}

// What a watch in a watch that has a controlling terminal of its own
// found: whether it could open /dev/tty itself, and the error with which
// the call that it watched could not.
struct TerminalsOpened {
    bool byTheOuterCall;
    int innerError;
};

// Where the test's process has a controlling terminal, as where ctest runs
// at one, the watched code has none: /dev/tty is no terminal of its.
TEST(TheWatchedCode, HasNoControllingTerminalButTheOneItIsGiven)
{
    const Descriptor main(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_GE(main.get(), 0) << "posix_openpt: " << std::strerror(errno);
    ASSERT_EQ(grantpt(main.get()), 0);
    ASSERT_EQ(unlockpt(main.get()), 0);
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the test's process has one thread
    const Descriptor side(
        open(ptsname(main.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));  // NOLINT(*-vararg)
    ASSERT_GE(side.get(), 0);
    Streams streams;
    streams.input = side.get();
    streams.inputIsTheControllingTerminal = true;
    const Outcome outer = watchCall(
        [] {
            const auto openTheTerminal = [] {
                return open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);  // NOLINT(*-vararg)
            };
            const int own = openTheTerminal();
            const Outcome inner = watchCall([&openTheTerminal] {
                const int opened = openTheTerminal();
                tellTheTest(opened >= 0 ? 0 : errno);
            });
            const std::vector<int> errors = recordsIn<int>(inner.told);
            tellTheTest(TerminalsOpened{own >= 0, errors.empty() ? -1 : errors.front()});
        },
        kTimeLimit, streams);
    const std::vector<TerminalsOpened> found = recordsIn<TerminalsOpened>(outer.told);
    ASSERT_EQ(found.size(), 1U) << excerptOf(outer.error);
    EXPECT_TRUE(found.front().byTheOuterCall) << "the outer call opened its own terminal";
    EXPECT_EQ(found.front().innerError, ENXIO)
        << "the inner call opened /dev/tty, the outer call's terminal, or failed otherwise";
}

// A process that the code starts, which ends at once, and which the code
// never waits for.
TEST(AProcessThatTheCodeNeverWaitsFor, IsToldAsEndedRatherThanRunning)
{
    const Outcome call = watchCall([] {
        if (fork() == 0) {
            _exit(0);
        }
        // Until it has ended.
        siginfo_t info{};
        waitid(P_ALL, 0, &info, WEXITED | WNOWAIT);
    });
    ASSERT_EQ(call.leftBehind.size(), 1U) << "the processes left behind";
    EXPECT_FALSE(call.leftBehind.front().running)
        << "the process left behind, told as " << call.leftBehind.front();
}

// Killed by a signal that no sanitizer reports, the code is noted where it
// was; a handler of its own takes the signal as it would.
TEST(TheWatchedCode, KilledByASignalIsNotedWhereItWasUnlessItsHandlerTakesIt)
{
    const Outcome killed = watchCall([] { std::raise(SIGTERM); });
    EXPECT_EQ(static_cast<int>(killed.ending), static_cast<int>(Ending::kKilled));
    EXPECT_EQ(killed.signal, SIGTERM) << "the signal that ended it";
    EXPECT_GT(killed.killedAt.count, 0U) << "the frames of where it was";
    const Outcome handled = watchCall([] {
        std::signal(SIGTERM, [](int /*signal*/) { std::_Exit(3); });
        std::raise(SIGTERM);
    });
    EXPECT_EQ(static_cast<int>(handled.ending), static_cast<int>(Ending::kExited));
    EXPECT_EQ(handled.exitStatus, 3) << "the status that the code's own handler exited with";
}

TEST(TheWatchedCode, InheritsNoDescriptorButTheStandardStreams)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const int writeEnd = ends[1];
    const Outcome call =
        watchCall([writeEnd] { tellTheTest(static_cast<int>(write(writeEnd, "x", 1))); });
    close(writeEnd);
    char got = 0;
    EXPECT_EQ(read(ends[0], &got, 1), 0) << "the code wrote into a descriptor of the test's";
    close(ends[0]);
    EXPECT_EQ(recordsIn<int>(call.told), std::vector<int>{-1}) << "what the code's write returned";
}

// Two pipes, passed on each as the number of the other's writing end, and
// the second also as a number above both: no number given closes what is
// still to be passed on, and the numbers next to the highest stay closed.
TEST(TheWatchedCode, GetsTheDescriptorsPassedOnAsTheirNumbersAndNoOther)
{
    int first[2];
    int second[2];
    ASSERT_EQ(pipe2(first, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(second, O_CLOEXEC), 0);
    const int firstAs = second[1];
    const int secondAs = first[1];
    const int above = std::max(firstAs, secondAs) + 5;
    Streams streams;
    streams.passedOn = {{first[1], firstAs}, {second[1], secondAs}, {second[1], above}};
    const Outcome call = watchCall(
        [firstAs, secondAs, above] {
            for (const int descriptor : {firstAs, secondAs, above, above - 1, above + 1}) {
                tellTheTest(static_cast<int>(write(descriptor, "x", 1)));
            }
        },
        kTimeLimit, streams);
    close(first[1]);
    close(second[1]);
    char got[4] = {};
    EXPECT_EQ(read(first[0], got, sizeof got), 1) << "the bytes that reached the first pipe";
    EXPECT_EQ(read(second[0], got, sizeof got), 2) << "the bytes that reached the second pipe";
    close(first[0]);
    close(second[0]);
    EXPECT_EQ(recordsIn<int>(call.told), (std::vector<int>{1, 1, 1, -1, -1}))
        << "what the code's writes to the descriptors given, then to the two beside the "
           "highest, returned";
}

// A pipe given as standard output is read as the code writes, so that a
// long output never waits for its reader, and a flood ends as a full file
// of the watch's own does.
TEST(TheWatchedCode, WritesIntoAnOutputOfTheTestsThatIsReadWhileItRuns)
{
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    Streams streams;
    streams.output = ends[1];
    streams.readWhileItRuns = ends[0];
    const Outcome call = watchCall(writeTooMuchToStandardOutput, kTimeLimit, streams);
    close(ends[0]);
    close(ends[1]);
    EXPECT_EQ(static_cast<int>(call.ending), static_cast<int>(Ending::kKilled));
    EXPECT_EQ(call.signal, SIGXFSZ);
    EXPECT_EQ(call.output.size(), kMostWritten) << "the bytes read of the pipe";
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
volatile std::sig_atomic_t signalled = 0;

TEST(TheWatchedCode, SignalsNoProcessButItsOwnWhenItSignalsItsProcessGroup)
{
    // A signal that every other process ignores unless it asks for it, so
    // that where the code shares a group, only this test hears it. The code
    // inherits the handler, and so hears its own.
    const auto saved = std::signal(SIGURG, [](int /*signal*/) { signalled = 1; });
    const Outcome call = watchCall([] { kill(0, SIGURG); });
    std::signal(SIGURG, saved);
    EXPECT_EQ(static_cast<int>(call.ending), static_cast<int>(Ending::kReturned));
    EXPECT_EQ(signalled, 0) << "the signal that the code sent its process group reached the test";
}

// The sanitizers' handlers, not the test program's last words, hear the
// code's signals, and tell a stack overflow with its frames.
TEST(TheWatchedCode, OverflowsItsStackAsTheSanitizersTellIt)
{
    const Outcome call = watchCall([] { overflowTheStack(0); });
    EXPECT_EQ(static_cast<int>(call.ending), static_cast<int>(Ending::kKilled));
#ifdef MACHINERY_HAS_ADDRESS_SANITIZER
    EXPECT_NE(call.error.find("AddressSanitizer: stack-overflow"), std::string::npos)
        << "standard error:\n"
        << excerptOf(call.error);
#endif
}

// A handler that names its signal by its exit status.
void exitWithTheSignal(int signal) { _exit(signal); }

// The code's handlers are the code's, in its watched process and in the
// processes that it forks, as in a run of the program: one set before the
// call, as an initialiser of main.cpp sets one, and one that the code sets.
TEST(TheWatchedCode, KeepsItsOwnSignalHandlersInForceAndInWhatItForks)
{
    struct sigaction handler {};
    handler.sa_handler = exitWithTheSignal;
    struct sigaction before {};
    sigaction(SIGTERM, &handler, &before);
    const Outcome setBefore = watchCall([] { std::raise(SIGTERM); });
    sigaction(SIGTERM, &before, nullptr);
    EXPECT_EQ(static_cast<int>(setBefore.ending), static_cast<int>(Ending::kExited));
    EXPECT_EQ(setBefore.exitStatus, SIGTERM) << "how the handler set before the call ended it";

    const Outcome setByTheCode = watchCall([] {
        std::signal(SIGTERM, exitWithTheSignal);
        const pid_t child = fork();
        if (child == 0) {
            std::raise(SIGTERM);
            _exit(0);
        }
        int status = -1;
        waitpid(child, &status, 0);
        tellTheTest(status);
    });
    const std::vector<int> statuses = recordsIn<int>(setByTheCode.told);
    ASSERT_EQ(statuses.size(), 1U) << excerptOf(setByTheCode.error);
    EXPECT_TRUE(WIFEXITED(statuses.front()) && WEXITSTATUS(statuses.front()) == SIGTERM)
        << "the code's fork ended otherwise than through the code's handler, with status "
        << statuses.front();
}

TEST(TheWatchedCode, MayClearTheEnvironmentAndLookInIt)
{
    const Outcome call = watchCall([] {
        clearenv();
        tellTheTest(std::getenv("HOME") == nullptr ? 1 : 0);
    });
    ASSERT_EQ(static_cast<int>(call.ending), static_cast<int>(Ending::kReturned))
        << excerptOf(call.error);
    EXPECT_EQ(recordsIn<int>(call.told), std::vector<int>{1}) << "getenv found no variable";
    EXPECT_EQ(call.accesses.environmentReads, 1U);
    EXPECT_STREQ(call.accesses.firstEnvironmentRead, "getenv(\"HOME\")");
}

// An open of /dev/null, one way or another, and whether it may write.
struct Open : Row {
    void (*open)();
    bool writes;
};

void openAndClose(int (*open)(const char* path, int flags), int flags)
{
    const int descriptor = open("/dev/null", flags);
    if (descriptor >= 0) {
        close(descriptor);
    }
}

// NOLINTBEGIN(cppcoreguidelines-pro-type-vararg): open and openat take a mode only where they
// create
int opened(const char* path, int flags) { return open(path, flags); }
int openedAt(const char* path, int flags) { return openat(AT_FDCWD, path, flags); }
// NOLINTEND(cppcoreguidelines-pro-type-vararg)
int created(const char* path, int /*flags*/) { return creat(path, 0600); }

void fopenAndClose(const char* mode)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen("/dev/null", mode),
                                                               &std::fclose);
}

const Open kOpens[] = {
    {{"FopenToRead"}, [] { fopenAndClose("r"); }, false},
    {{"FopenToReadInACharacterSet"}, [] { fopenAndClose("r,ccs=latin1"); }, false},
    {{"FopenToReadClosingOnExec"}, [] { fopenAndClose("re"); }, false},
    {{"FopenToWrite"}, [] { fopenAndClose("w"); }, true},
    {{"FopenToAppend"}, [] { fopenAndClose("a"); }, true},
    {{"FopenToReadAndWrite"}, [] { fopenAndClose("r+"); }, true},
    {{"FopenToReadAndWriteInBinary"}, [] { fopenAndClose("rb+"); }, true},
    {{"OpenToRead"}, [] { openAndClose(opened, O_RDONLY); }, false},
    {{"OpenToWrite"}, [] { openAndClose(opened, O_WRONLY); }, true},
    {{"OpenatToReadAndWrite"}, [] { openAndClose(openedAt, O_RDWR); }, true},
    {{"Creat"}, [] { openAndClose(created, 0); }, true},
};

class AFileOpened : public testing::TestWithParam<Open> {};

TEST_P(AFileOpened, CountsAsWrittenWhereItMayBeWrittenAndAsReadOtherwise)
{
    const Open& opening = GetParam();
    const Outcome call = watchCall(opening.open);
    const Accesses& seen = call.accesses;
    EXPECT_EQ(seen.filesOpenedForWriting, opening.writes ? 1U : 0U) << "files opened for writing";
    EXPECT_EQ(seen.filesOpenedForReading, opening.writes ? 0U : 1U) << "files opened for reading";
    EXPECT_STREQ(opening.writes ? seen.firstFileOpenedForWriting : seen.firstFileOpenedForReading,
                 "/dev/null")
        << "the first file opened";
}

INSTANTIATE_TEST_SUITE_P(Opens, AFileOpened, testing::ValuesIn(kOpens), RowNames{"kOpens"});

// Where the code keeps the address of its storage until it loses it; a
// global, so that the compiler keeps the allocation.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
int* volatile lostStorage = nullptr;

TEST(StorageThatTheCodeLoses, FailsTheCallWhereLeaksAreLookedFor)
{
    if (!leaksAreLookedFor()) {
        GTEST_SKIP() << "LeakSanitizer does not look for leaks here: it is not built in, or its "
                        "options turn leak detection off";
    }
    const Outcome call = watchCall([] {
        lostStorage = new int[4];  // NOLINT(cppcoreguidelines-owning-memory)
        lostStorage = nullptr;
    });
    EXPECT_TRUE(call.leaked) << "the call's ending, standard error:\n" << excerptOf(call.error);
}

// What returned() reports, caught rather than counted: at the place given,
// or with none given, at its caller's.
// A failure's message in one line: its sentences are wrapped to the width
// of a terminal, at any space.
std::string inOneLine(std::string message)
{
    std::replace(message.begin(), message.end(), '\n', ' ');
    return message;
}

std::vector<testing::TestPartResult> reportsOf(const Call& call, const char* file = nullptr,
                                               int line = 0)
{
    testing::TestPartResultArray results;
    {
        const testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        if (file != nullptr) {
            returned(call, {"the code"}, file, line);
        } else {
            returned(call, {"the code"});
        }
    }
    std::vector<testing::TestPartResult> reports;
    reports.reserve(static_cast<std::size_t>(results.size()));
    for (int result = 0; result < results.size(); ++result) {
        reports.push_back(results.GetTestPartResult(result));
    }
    return reports;
}

TEST(AFailedCall, IsReportedAtThePlaceGivenAndSaysHowItEnded)
{
    Call call;
    call.ending = Ending::kExited;
    call.exitStatus = 3;
    const std::vector<testing::TestPartResult> reports = reportsOf(call, "given.cpp", 7);
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_STREQ(reports.front().file_name(), "given.cpp");
    EXPECT_EQ(reports.front().line_number(), 7);
    EXPECT_TRUE(reports.front().fatally_failed());
    EXPECT_NE(inOneLine(reports.front().message())
                  .find("the code ended its process without returning, with status 3, where a "
                        "return is due."),
              std::string::npos)
        << reports.front().message();
}

// The place that a test's helper gives by default is its own caller's.
TEST(AFailedCall, IsReportedByDefaultAtTheLineThatCalledReturned)
{
    Call call;
    call.ending = Ending::kKilled;
    call.signal = SIGSEGV;
    const std::vector<testing::TestPartResult> reports = reportsOf(call);
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_STREQ(reports.front().file_name(), __FILE__);
    EXPECT_LT(reports.front().line_number(), __LINE__);
}

// A call as the watch could hand it back, and the words that its report
// must hold.
struct ReportCase : Row {
    Call (*call)();
    std::vector<std::string> words;
};

Call endedAs(Ending ending, int signal = 0)
{
    Call call;
    call.ending = ending;
    call.signal = signal;
    call.limit = std::chrono::milliseconds(200);
    return call;
}

const ReportCase kReportCases[] = {
    {{"KilledBySignal"},
     [] { return endedAs(Ending::kKilled, SIGSEGV); },
     {"the code did not return: its process was killed by signal 11 (Segmentation fault)."}},
    {{"EndedByAddressSanitizer"},
     [] {
         Call call = endedAs(Ending::kKilled, SIGABRT);
         call.error = "==7==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x6\n";
         return call;
     },
     {"the code did not return: heap-buffer-overflow. AddressSanitizer's report, below, ended "
      "its process, with signal 6"}},
    {{"EndedByUndefinedBehaviorSanitizer"},
     [] {
         Call call = endedAs(Ending::kExited);
         call.exitStatus = 1;
         call.error = "main.cpp:85:12: runtime error: signed integer overflow\n";
         return call;
     },
     {"the code did not return: runtime error: signed integer overflow. "
      "UndefinedBehaviorSanitizer's report, below, ended its process, with exit status 1."}},
    {{"TimedOut"},
     [] { return endedAs(Ending::kTimedOut); },
     {"the code did not return within 200 ms", "later calls of this test program are not made"}},
    {{"FilledStandardError"},
     [] {
         Call call = endedAs(Ending::kKilled, SIGXFSZ);
         call.error.assign(kMostWritten, 'e');
         return call;
     },
     {"the code wrote to standard error as much as the watch lets through, 1048576 bytes,"}},
    {{"FilledStandardOutput"},
     [] {
         Call call = endedAs(Ending::kKilled, SIGXFSZ);
         call.output.assign(kMostWritten, 'o');
         return call;
     },
     {"the code wrote to standard output as much as the watch lets through"}},
    {{"FilledAFileOfItsOwn"},
     [] { return endedAs(Ending::kKilled, SIGXFSZ); },
     {"the code wrote to a file of its own as much as the watch lets through"}},
    {{"LeakedAndLeftAProcessBehind"},
     [] {
         Call call = endedAs(Ending::kReturned);
         call.leaked = true;
         call.leftBehind = {LeftProcess{"sleep 30"}};
         return call;
     },
     {"the code returned, but left storage allocated that nothing points to any more. "
      "LeakSanitizer reports it below."}},
    {{"LeftAProcessBehind"},
     [] {
         Call call = endedAs(Ending::kReturned);
         call.leftBehind = {LeftProcess{"sleep 30"}};
         return call;
     },
     {"the code returned, but left processes behind: 1 process running (sleep 30), which it "
      "did not wait for, and which the watch ended."}},
    {{"LeftProcessesBehindOfWhichSomeHadEnded"},
     [] {
         Call call = endedAs(Ending::kReturned);
         call.leftBehind = {{"sleep 30", true}, {"[true]", false}, {"[false]", false}};
         return call;
     },
     {"the code returned, but left processes behind: 1 process running (sleep 30) and 2 "
      "processes that had ended, never waited for ([true], [false]), which"}},
    {{"SpentTheBudget"},
     [] {
         Call call = endedAs(Ending::kTimedOut);
         call.budget = std::chrono::milliseconds(30000);
         call.spentBy = "what spent it";
         return call;
     },
     {"the code did not return within what was left of its test program's budget, 200 ms of "
      "the 30 s that the calls of this test program may take in all (what spent it)"}},
    {{"SpoiledTheRecordAndCrashed"},
     [] {
         Call call = endedAs(Ending::kKilled, SIGSEGV);
         call.recordSpoiled = true;
         return call;
     },
     {"the code did not return: its process was killed by signal 11 (Segmentation fault). It "
      "also wrote into the memory where the watch keeps what it is told, which made no sense "
      "after: a store through a stray pointer, say."}},
    {{"SpoiledTheRecordAndTimedOut"},
     [] {
         Call call = endedAs(Ending::kTimedOut);
         call.recordSpoiled = true;
         return call;
     },
     {"the code did not return within 200 ms, and the watch ended it", "It also wrote into the "
                                                                       "memory"}},
    {{"SpoiledTheRecordAndEndedWithStatus0"},
     [] {
         Call call = endedAs(Ending::kExited);
         call.recordSpoiled = true;
         return call;
     },
     {"the code ended its process with status 0. It also wrote into the memory where the watch "
      "keeps what it is told, which made no sense after: a store through a stray pointer, say, "
      "so whether it returned cannot be told."}},
};

class AFailedCallsReport : public testing::TestWithParam<ReportCase> {};

TEST_P(AFailedCallsReport, SaysHowTheCallEnded)
{
    const std::vector<testing::TestPartResult> reports = reportsOf(GetParam().call());
    ASSERT_EQ(reports.size(), 1U);
    const std::string message = inOneLine(reports.front().message());
    for (const std::string& words : GetParam().words) {
        EXPECT_NE(message.find(words), std::string::npos) << "\"" << words << "\" in:\n" << message;
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, AFailedCallsReport, testing::ValuesIn(kReportCases),
                         RowNames{"kReportCases"});

TEST(ACallNotMade, IsSkippedNamingTheTestWhoseCallTimedOutAndItsLimit)
{
    Call call;
    call.made = false;
    call.limit = std::chrono::milliseconds(200);
    call.earlierHang = Hang{"Some.Test", std::chrono::milliseconds(200)};
    const std::vector<testing::TestPartResult> reports = reportsOf(call);
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_TRUE(reports.front().skipped());
    EXPECT_STREQ(reports.front().file_name(), __FILE__) << "the skip's place, the test's";
    EXPECT_EQ(std::string(reports.front().message()).rfind(kNotCalled, 0), 0U)
        << reports.front().message();
    for (const char* const words : {"Some.Test", "did not return within 200 ms"}) {
        EXPECT_NE(inOneLine(reports.front().message()).find(words), std::string::npos)
            << words << " in: " << reports.front().message();
    }
}

// How a test program's own process dies outside any watched call, what it
// must say first, and what must follow in a build with the sanitizers.
struct Death : Row {
    void (*dies)();
    std::string words;  // after the program's name, up to the test's
    std::vector<std::string> sanitizersWords = {};
    bool onlyWithTheSanitizers = false;
};

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
volatile int largest = std::numeric_limits<int>::max();

// A loop of the test's own process, which the run's limit ends: its
// SIGALRM, which a timer sends at once.
__attribute__((noinline)) void loopUntilTheRunsLimit()
{
    const itimerval soon{{0, 0}, {0, 1000}};
    setitimer(ITIMER_REAL, &soon, nullptr);
    loopForEver();
}

const Death kDeaths[] = {
    {{"OfASignal"},
     [] { std::raise(SIGTERM); },
     ": its own process, outside any watched call, was killed by SIGTERM"},
    {{"OfItsOwnStackOverflow"},
     [] { overflowTheStack(0); },
     ": its own process, outside any watched call, overflowed its stack (SIGSEGV)",
     {"AddressSanitizer's report, cut down:\n", "AddressSanitizer: stack-overflow"}},
    {{"OfAnAddressSanitizerReport"},
     [] {
         const std::unique_ptr<int[]> four(new int[4]);
         const volatile std::size_t pastTheEnd = 4;
         four[pastTheEnd] = 1;
     },
     ": its own process, outside any watched call, was ended by AddressSanitizer's report",
     {"AddressSanitizer's report, cut down:\n", "AddressSanitizer: heap-buffer-overflow"},
     true},
    {{"OfAnUndefinedBehaviorSanitizerReport"},
     [] { largest = largest + 1; },
     ": its own process, outside any watched call, was ended by UndefinedBehaviorSanitizer's "
     "report",
     {"UndefinedBehaviorSanitizer's report, cut down:\n", "runtime error: "},
     true},
    // Where the sanitizers are built in, with the stack of where it was.
    {{"AtItsOwnLimit"},
     loopUntilTheRunsLimit,
     ": ran for " + std::to_string(kRunLimit.count()) +
         " s, longer than a run of its tests may, and ends itself",
     {"AddressSanitizer's report, cut down:\n", "loopForEver tests/machinery/watch_test.cpp"}},
};

class ATestProgramsOwnProcess : public testing::TestWithParam<Death> {};

// What a child of the test's, which says the words as the test program
// does, said on standard error as it died the given way, and how it ended.
struct LastWords {
    std::string said;
    int status;
};

LastWords lastWordsOf(void (*dies)())
{
    int ends[2];
    if (pipe(ends) != 0) {
        return {"the test could not make a pipe", -1};
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(ends[1], STDERR_FILENO);
        sayLastWordsAs("the program");
        dies();
        _exit(0);  // should it not die, it goes no further
    }
    close(ends[1]);
    LastWords words{"", -1};
    char chunk[512];
    for (ssize_t got = 0; (got = read(ends[0], chunk, sizeof chunk)) > 0;) {
        words.said.append(chunk, static_cast<std::size_t>(got));
    }
    close(ends[0]);
    if (child > 0) {
        waitpid(child, &words.status, 0);
    }
    return words;
}

TEST_P(ATestProgramsOwnProcess, NamesTheTestItWasRunningAsItDies)
{
    const Death& death = GetParam();
#ifndef MACHINERY_HAS_ADDRESS_SANITIZER
    if (death.onlyWithTheSanitizers) {
        GTEST_SKIP() << "this build carries no sanitizer";
    }
#endif
    const LastWords words = lastWordsOf(death.dies);
    const std::string& said = words.said;
    const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
    // Wrapped to the width of a failure's lines, as GoogleTest's are.
    const std::string sentence = wrapped("the program" + death.words + ", while it ran " +
                                         test.test_suite_name() + "." + test.name() + ".") +
                                 "\n";
    const std::size_t firstLine = sentence.size();
    EXPECT_EQ(said.substr(0, firstLine), sentence)
        << "what the program said first as its process died";
#ifdef MACHINERY_HAS_ADDRESS_SANITIZER
    for (const std::string& due : death.sanitizersWords) {
        EXPECT_NE(said.find(due, firstLine), std::string::npos)
            << "\"" << due << "\" in what the program said after its first line:\n"
            << said.substr(firstLine);
    }
#endif
    EXPECT_FALSE(WIFEXITED(words.status) && WEXITSTATUS(words.status) == 0)
        << "the process went on as if nothing had happened";
}

INSTANTIATE_TEST_SUITE_P(Deaths, ATestProgramsOwnProcess, testing::ValuesIn(kDeaths),
                         RowNames{"kDeaths"});

// The code, once it has left its sleeper, tells the process that forked
// it, through the descriptor that it was passed on.
void leaveASleeperAndSayItAndLoop()
{
    leaveASleeperBehind();
    static_cast<void>(write(STDERR_FILENO + 1, "s", 1));
    for (;;) {
        pause();
    }
}

// The process whose fork raises the run's limit, and the ends of the pipe
// through which the code says it has left its sleeper.
struct LimitAtTheFork {
    pid_t forker;
    int heard;
    int said;
};
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
LimitAtTheFork limitAtTheFork{0, -1, -1};

// A handler of fork's, in the forking process, as fork returns there: the
// run's limit comes before the watch goes on, once the code has left its
// sleeper; or where the code dies first, as it does.
void raiseTheLimitOnceTheCodeHasLeftItsSleeper()
{
    if (getpid() != limitAtTheFork.forker) {
        return;  // a fork of the code's
    }
    limitAtTheFork.forker = 0;
    close(limitAtTheFork.said);
    char said = 0;
    static_cast<void>(read(limitAtTheFork.heard, &said, 1));
    raise(SIGALRM);
}

// Where a watched call is as the run's limit comes, and how it comes there,
// in a process that says a program's last words.
struct WhenTheLimitComes : Row {
    void (*watch)();
};

const WhenTheLimitComes kWhenTheLimitComes[] = {
    // The code sends it to the process that watches it.
    {{"WhileTheCodeRuns"},
     [] {
         watchCall(
             [] {
                 leaveASleeperBehind();
                 kill(getppid(), SIGALRM);
                 for (;;) {
                     pause();
                 }
             },
             std::chrono::seconds(10));
     }},
    {{"AsTheCallsProcessIsForked"},
     [] {
         int ends[2];
         if (pipe(ends) != 0) {
             return;
         }
         limitAtTheFork = {getpid(), ends[0], ends[1]};
         pthread_atfork(nullptr, raiseTheLimitOnceTheCodeHasLeftItsSleeper, nullptr);
         Streams streams;
         streams.passedOn = {{ends[1], STDERR_FILENO + 1}};
         watchCall(leaveASleeperAndSayItAndLoop, std::chrono::seconds(10), streams);
     }},
};

class ATestProgramAtItsRunLimit : public testing::TestWithParam<WhenTheLimitComes> {};

TEST_P(ATestProgramAtItsRunLimit, EndsTheCallItWatchesAndWhatTheCodeLeftFirst)
{
    becomeSubreaper();  // so that whatever outlives the child comes back here
    const std::vector<pid_t> before = childrenOf(getpid());
    const std::string said = lastWordsOf(GetParam().watch).said;
    EXPECT_EQ(said.rfind("the program: ran for " + std::to_string(kRunLimit.count()) + " s", 0), 0U)
        << "what the program said: " << said;
    EXPECT_EQ(endChildrenSince(before), std::vector<LeftProcess>{})
        << "the processes that outlived the program, which the test ended";
}

INSTANTIATE_TEST_SUITE_P(Limits, ATestProgramAtItsRunLimit, testing::ValuesIn(kWhenTheLimitComes),
                         RowNames{"kWhenTheLimitComes"});

// GoogleTest would end the program, as it sets up the tests, on a row's
// name that is not a word or that an earlier row has: the row gets a name
// that it takes, whose tests fail.
TEST(ARowsName, NamesItsTestsWhereGoogleTestTakesItAndIsReplacedOtherwise)
{
    EXPECT_EQ(nameOfRow("kTable", "First", 0), "First");
    EXPECT_EQ(nameOfRow("kTable", "Largest in the middle", 1), "MisnamedRow2OfkTable");
    EXPECT_EQ(nameOfRow("kTable", "First", 2), "MisnamedRow3OfkTable") << "a name met before";
    EXPECT_EQ(nameOfRow("kTable", "With_Underscores", 3), "With_Underscores");
    EXPECT_EQ(nameOfRow("kTable", "First", 0), "First")
        << "the rows named again, as for the next test of the suite";
}

// A text, and how an excerpt must show it.
struct ExcerptCase : Row {
    std::string text;
    std::string shown;
};

std::string linesFrom(int first, int last)
{
    std::ostringstream text;
    for (int line = first; line <= last; ++line) {
        text << "line " << line << '\n';
    }
    return text.str();
}

// A line cut in its middle, as an excerpt cuts one too wide to show.
std::string cut(const std::string& start, int leftOut, const std::string& end)
{
    return start + " [... " + std::to_string(leftOut) + " bytes left out ...] " + end;
}

std::string repeated(const std::string& text, int times)
{
    std::string all;
    for (int time = 0; time < times; ++time) {
        all += text;
    }
    return all;
}

// Frames of the program, each of a function of its own, which a report
// keeps as they stand.
std::string framesFrom(int first, int last)
{
    std::ostringstream text;
    for (int frame = first; frame <= last; ++frame) {
        text << "    #" << frame << " f" << frame << "() main.cpp:" << frame << '\n';
    }
    return text.str();
}

// A report of AddressSanitizer's as it stands, frames of the program, of
// this test, of the C++ library, of the watch and of GoogleTest in it; and
// as a failure shows it.
const std::string kSourceDirectory =
    std::string(__FILE__).substr(0, std::string(__FILE__).rfind("/tests/"));
// A test program's file, as a report shows it, relative to the project,
// and as the sanitizer names it.
const std::string kATestsFile = "tests/routines_test.cpp";
const std::string kATestsPath = kSourceDirectory + "/" + kATestsFile;
const std::string kAccessPastAnArray =
    "=================================================================\n"
    "==7==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x6014 at pc 0x55 bp 0x7f sp "
    "0x7f\n"
    "READ of size 4 at 0x6014 thread T0\n"
    "    #0 0x55 in swapMaxToEnd(int*, int) " +
    kSourceDirectory +
    "/main.cpp:85\n"
    "    #1 0x55 in operator() " +
    kATestsPath +
    ":189\n"
    "    #2 0x55 in _M_invoke /usr/include/c++/12/bits/std_function.h:291\n"
    "    #3 0x55 in operator() " +
    kATestsPath +
    ":150\n"
    "    #4 0x55 in runChild " +
    kSourceDirectory +
    "/tests/watched_call.cpp:265\n"
    "    #5 0x55 in testing::Test::Run() (/usr/lib/x86_64-linux-gnu/libgtest.so+0x5e)\n"
    "    #6 0x55 in TestBody() " +
    kATestsPath +
    ":188\n"
    "    #7 0x55 in __libc_start_main ../csu/libc-start.c:360\n"
    "\n"
    "0x6014 is located 0 bytes to the right of 4-byte region [0x6010,0x6014)\n"
    "allocated by thread T0 here:\n"
    "    #0 0x55 in operator new[](unsigned long) " +
    kSourceDirectory +
    "/tests/allocation_count.cpp:40\n"
    "    #1 0x55 in std::make_unique<int []>(unsigned long) "
    "/usr/include/c++/12/bits/unique_ptr.h:1\n"
    "    #2 0x55 in ExactArray::ExactArray() " +
    kATestsPath +
    ":40\n"
    "\n"
    "SUMMARY: AddressSanitizer: heap-buffer-overflow " +
    kSourceDirectory +
    "/main.cpp:85 in swapMaxToEnd(int*, int)\n"
    "Shadow bytes around the buggy address:\n"
    "  0x0c047fff8000: fa fa 00 00\n"
    "Shadow byte legend (one shadow byte represents 8 application bytes):\n"
    "  Addressable:           00\n"
    "==7==ABORTING\n";
const std::string kAccessPastAnArrayShown =
    "==7==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x6014\n"
    "READ of size 4 at 0x6014 thread T0\n"
    "    #0 swapMaxToEnd(int*, int) main.cpp:85\n"
    "    #1 operator() " +
    kATestsFile +
    ":189\n"
    "    [... 4 frames left out ...]\n"
    "    #6 TestBody() " +
    kATestsFile +
    ":188\n"
    "\n"
    "0x6014 is located 0 bytes to the right of 4-byte region [0x6010,0x6014)\n"
    "allocated by thread T0 here:\n"
    "    #0 operator new[](unsigned long) tests/allocation_count.cpp:40\n"
    "    [... 1 frame left out ...]\n"
    "    #2 ExactArray::ExactArray() " +
    kATestsFile +
    ":40\n"
    "\n"
    "SUMMARY: AddressSanitizer: heap-buffer-overflow main.cpp:85 in\n"
    "swapMaxToEnd(int*, int)\n"
    "[... the shadow bytes around the address left out ...]\n";

// A stack overflow's report, in a recursion of ten frames, and as a
// failure shows it.
const std::string kRecursion =
    "==7==ERROR: AddressSanitizer: stack-overflow on address 0x7f\n" +
    [] {
        std::string frames;
        for (int frame = 0; frame < 10; ++frame) {
            frames += "    #" + std::to_string(frame) + " 0x55 in f(int) " + kSourceDirectory +
                      "/main.cpp:87\n";
        }
        return frames;
    }() +
    "SUMMARY: AddressSanitizer: stack-overflow " + kSourceDirectory + "/main.cpp:87 in f(int)\n";
const std::string kRecursionShown =
    "==7==ERROR: AddressSanitizer: stack-overflow on address 0x7f\n"
    "    #0-#9 f(int) main.cpp:87, the same frame 10 times\n"
    "SUMMARY: AddressSanitizer: stack-overflow main.cpp:87 in f(int)\n";

// The first lines of a report of AddressSanitizer's.
std::string sanitizerReport(int lines)
{
    return "==7==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x1\n" +
           framesFrom(0, lines - 2);
}

const ExcerptCase kExcerptCases[] = {
    {{"ShortTextIsWhole"}, "one\ntwo\n", "one\ntwo\n"},
    {{"TwentyThreeLinesAreWhole"}, linesFrom(1, 23), linesFrom(1, 23)},
    {{"LongerTextKeepsItsFirst20LinesAndItsLast3"},
     linesFrom(1, 100),
     linesFrom(1, 20) + "[... " + std::to_string(linesFrom(21, 97).size()) + " of its " +
         std::to_string(linesFrom(1, 100).size()) + " bytes left out ...]\n" + linesFrom(98, 100)},
    // Its first 2,000 bytes and its last 300, each cut in its middle to the
    // width of a terminal.
    {{"OneLongLineIsCutToItsStartAndItsEndAndEachToFit"},
     std::string(3000, 'x') + "y",
     cut(std::string(34, 'x'), 1951, std::string(15, 'x')) +
         "\n[... 701 of its 3001 bytes left out ...]\n" +
         cut(std::string(35, 'x'), 250, std::string(14, 'x') + "y")},
    // Of two lines' width at most: a cut would hide its middle.
    {{"ALineALittleTooWideIsBrokenBetweenItsWordsWhole"},
     "failed to create temp file: " + std::string(48, 'p') + " in " + std::string(80, 'd') + "\n",
     "failed to create temp file: " + std::string(48, 'p') + " in\n" + std::string(80, 'd') + "\n"},
    {{"ALineOfUtf8IsCutBetweenCharacters"},
     repeated("\u20ac", 1000),
     cut(repeated("\u20ac", 11), 1950, repeated("\u20ac", 5)) +
         "\n[... 702 of its 3000 bytes left out ...]\n" +
         cut(repeated("\u20ac", 11), 252, repeated("\u20ac", 5))},
    {{"AReportAfterTheFirst20LinesKeepsItsFirst30"},
     linesFrom(1, 25) + sanitizerReport(40),
     linesFrom(1, 20) + "[... " + std::to_string(linesFrom(21, 25).size()) + " of its " +
         std::to_string((linesFrom(1, 25) + sanitizerReport(40)).size()) +
         " bytes left out ...]\n" + sanitizerReport(30) + "[... " +
         std::to_string(sanitizerReport(37).size() - sanitizerReport(30).size()) + " of its " +
         std::to_string((linesFrom(1, 25) + sanitizerReport(40)).size()) +
         " bytes left out ...]\n" + framesFrom(36, 38)},
    {{"AReportAmongTheFirst20LinesKeepsItsFirst30"},
     "line 1\n" + sanitizerReport(35),
     "line 1\n" + sanitizerReport(30) + "[... " + std::to_string(framesFrom(29, 30).size()) +
         " of its " + std::to_string(("line 1\n" + sanitizerReport(35)).size()) +
         " bytes left out ...]\n" + framesFrom(31, 33)},
    {{"ASanitizersReportKeepsItsCauseAndTheFramesOfTheProgramAndTheTests"},
     kAccessPastAnArray,
     kAccessPastAnArrayShown},
    {{"ARecursionIsOneLine"}, kRecursion, kRecursionShown},
    {{"ASignalsRegistersAndTheNoteOfNoMoreToSayAreLeftOut"},
     "==7==ERROR: AddressSanitizer: ABRT on unknown address 0x1 (pc 0x55 bp 0x7f sp 0x7f T0)\n    "
     "#0 0x55 in f() main.cpp:85\n\n"
     "AddressSanitizer can not provide additional info.\nSUMMARY: AddressSanitizer: ABRT "
     "main.cpp:85 in f()\n",
     "==7==ERROR: AddressSanitizer: ABRT on unknown address 0x1\n    #0 f() main.cpp:85\n\n"
     "SUMMARY: AddressSanitizer: ABRT main.cpp:85 in f()\n"},
    {{"TheObjectsThatLeakSanitizerListsAreLeftOut"},
     "==7==ERROR: LeakSanitizer: detected memory leaks\n\nDirect leak of 16 byte(s) in 1 "
     "object(s) allocated from:\n    #0 0x55 in f() " +
         kSourceDirectory +
         "/main.cpp:22\n\nObjects leaked above:\n0x6020 (16 bytes)\n\nSUMMARY: "
         "AddressSanitizer: 16 byte(s) leaked in 1 allocation(s).\n",
     "==7==ERROR: LeakSanitizer: detected memory leaks\n\nDirect leak of 16 byte(s) in 1 "
     "object(s) allocated from:\n    #0 f() main.cpp:22\n\n\nSUMMARY: AddressSanitizer: 16 "
     "byte(s) leaked in 1 allocation(s).\n"},
    {{"BytesThatAreNotUtf8AreCutAnyway"},
     std::string(3000, '\x80'),
     cut(std::string(31, '\x80'), 1954, std::string(12, '\x80')) +
         "\n[... 706 of its 3000 bytes left out ...]\n" +
         cut(std::string(32, '\x80'), 253, std::string(12, '\x80'))},
};

class AnExcerpt : public testing::TestWithParam<ExcerptCase> {};

TEST_P(AnExcerpt, ShowsTheStartAndTheEndAndCountsWhatIsLeftOut)
{
    EXPECT_EQ(excerptOf(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Texts, AnExcerpt, testing::ValuesIn(kExcerptCases),
                         RowNames{"kExcerptCases"});

// Two texts, and how a failure shows where they differ.
struct DifferenceCase : Row {
    std::string found;
    std::string due;
    std::string shown;
};

const std::string kTwoLines = "The largest vector value is 10\nValues are:  0, 1, 10, \n";

const DifferenceCase kDifferenceCases[] = {
    {{"OneSpaceLessIsMarkedAtItsColumn"},
     "The largest vector value is 10\nValues are: 0, 1, 10, \n",
     kTwoLines,
     "at line 2, column 13:\n"
     "  found: \"Values are: 0, 1, 10, \\n\"\n"
     "  due:   \"Values are:  0, 1, 10, \\n\"\n"
     "                      ^"},
    {{"ALineMoreIsMarkedWhereTheTextDueEnds"},
     kTwoLines + "bye\n",
     kTwoLines,
     "at line 3, column 1:\n"
     "  found: \"bye\\n\"\n"
     "  due:   (no line: the text ends before it)\n"
     "          ^\n"
     "  3 lines found, where 2 lines are due"},
    {{"OneLineDueIsCountedInTheSingular"},
     "one\ntwo\n",
     "one\n",
     "at line 2, column 1:\n"
     "  found: \"two\\n\"\n"
     "  due:   (no line: the text ends before it)\n"
     "          ^\n"
     "  2 lines found, where 1 line is due"},
    // A character of two bytes in UTF-8 takes one column, before the mark
    // and where two characters differ in their second byte.
    {{"ACharacterOfTwoBytesTakesOneColumn"},
     "\u00e91\n",
     "\u00e92\n",
     "at line 1, column 2:\n"
     "  found: \"\u00e91\\n\"\n"
     "  due:   \"\u00e92\\n\"\n"
     "           ^"},
    {{"CharactersThatDifferInTheirSecondByteAreMarkedAtTheirStart"},
     "a\u00e9\n",
     "a\u00e8\n",
     "at line 1, column 2:\n"
     "  found: \"a\u00e9\\n\"\n"
     "  due:   \"a\u00e8\\n\"\n"
     "           ^"},
    {{"AMissingLineEndIsMarked"},
     "one\ntwo",
     "one\ntwo\n",
     "at line 2, column 4:\n"
     "  found: \"two\"\n"
     "  due:   \"two\\n\"\n"
     "             ^"},
    {{"ATabAndAControlCharacterAreEscapes"},
     "a\tb\x01\n",
     "a b\n",
     "at line 1, column 2:\n"
     "  found: \"a\\tb\\x01\\n\"\n"
     "  due:   \"a b\\n\"\n"
     "           ^"},
    {{"AnEscapeBeforeTheByteThatDiffersMovesTheMark"},
     "a\tbc\n",
     "a\tbd\n",
     "at line 1, column 4:\n"
     "  found: \"a\\tbc\\n\"\n"
     "  due:   \"a\\tbd\\n\"\n"
     "              ^"},
    {{"ALongLineIsShownAroundTheByteThatDiffers"},
     std::string(500, 'x') + "y\n",
     std::string(500, 'x') + "z\n",
     "at line 1, column 501:\n"
     "  found: ..." +
         std::string(45, 'x') +
         "y\\n\"\n"
         "  due:   ..." +
         std::string(45, 'x') + "z\\n\"\n" + std::string(57, ' ') + "^"},
};

class TwoTexts : public testing::TestWithParam<DifferenceCase> {};

TEST_P(TwoTexts, AreShownWhereTheyFirstDiffer)
{
    EXPECT_EQ(differenceOf(GetParam().found, GetParam().due), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Differences, TwoTexts, testing::ValuesIn(kDifferenceCases),
                         RowNames{"kDifferenceCases"});

// A failure, and the cause that it notes for the printer: the rule that
// broke, which groups the failures of one slip, and what is shown of it.
struct CauseCase : Row {
    std::string (*fails)();  // its message
    std::string rule;
    std::string shown;
};

// A call's failure as the test that made it reports it, without
// GoogleTest's word before it.
std::string failureOfACall(const Call& call)
{
    const std::vector<testing::TestPartResult> reports = reportsOf(call);
    const std::string message = reports.empty() ? "" : reports.front().message();
    return message.substr(message.find('\n') + 1);
}

const CauseCase kCauseCases[] = {
    {{"OfAComparisonIsItsWordsAndShowsItsValues"},
     [] {
         return std::string((Same{"the array left", "on { 1, 2 }"})("", "", std::vector<int>{1, 2},
                                                                    std::vector<int>{2, 1})
                                .message());
     },
     "the array left",
     "{ 1, 2 }, where { 2, 1 } is due; on { 1, 2 }"},
    {{"OfAConditionIsItsWordsAndShowsWhatFollows"},
     [] {
         return std::string((Holds{"the routine wrote to standard output:",
                                   "probe 1 of 3\nprobe 2 of 3"})("", false)
                                .message());
     },
     "the routine wrote to standard output",
     "probe 1 of 3"},
    {{"OfACrashIsHowItEndedAndTheReportsCause"},
     [] {
         Call call = endedAs(Ending::kKilled, SIGABRT);
         call.error = kAccessPastAnArray;
         return failureOfACall(call);
     },
     "did not return: heap-buffer-overflow, main.cpp:85 in swapMaxToEnd(int*, int)",
     "the code"},
    {{"OfAHangIsItsOwnThoughAProcessOfTheCodesCrashed"},
     [] {
         Call call = endedAs(Ending::kTimedOut);
         call.error = kAccessPastAnArray;
         return failureOfACall(call);
     },
     "did not return within 200 ms",
     "the code"},
};

class AFailure : public testing::TestWithParam<CauseCase> {};

TEST_P(AFailure, NotesTheRuleThatItBrokeApartFromWhatVaries)
{
    const std::optional<Cause> cause = takeTheCause(GetParam().fails());
    ASSERT_TRUE(cause.has_value()) << "the failure noted no cause";
    EXPECT_EQ(cause->rule, GetParam().rule);
    EXPECT_EQ(cause->shown, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Causes, AFailure, testing::ValuesIn(kCauseCases), RowNames{"kCauseCases"});

// Where the stack that the watch asked for did not come, or names no line
// of the program's or a test's, the failure says so, and claims no line.
TEST(AHangsReport, SaysWhatItsStackNamesOrThatItDidNotCome)
{
    if (!aHangsStackIsPrinted()) {
        GTEST_SKIP() << "this build carries no AddressSanitizer";
    }
    Call call = endedAs(Ending::kTimedOut);
    std::string message = inOneLine(reportsOf(call).front().message());
    EXPECT_NE(message.find("which did not come: the code blocks that signal, or handles it"),
              std::string::npos)
        << message;
    call.error = "==1==ERROR: AddressSanitizer: ABRT on unknown address 0x1\n    #0 0x7f in "
                 "pthread_join nptl/pthread_join.c:1\n";
    message = inOneLine(reportsOf(call).front().message());
    EXPECT_NE(message.find("in which no frame is of the program or of a test"), std::string::npos)
        << message;
    EXPECT_EQ(message.find("which names where it was"), std::string::npos) << message;
    call.error = "[the watch's heading]\n==1==ERROR: AddressSanitizer: ABRT on unknown address "
                 "0x1\n    #0 0x55 in f() " +
                 kSourceDirectory + "/main.cpp:85\nSUMMARY: AddressSanitizer: ABRT " +
                 kSourceDirectory + "/main.cpp:85 in f()\n";
    message = inOneLine(reportsOf(call).front().message());
    EXPECT_NE(message.find("which names where it was"), std::string::npos) << message;
    const std::optional<Cause> cause = takeTheCause(failureOfACall(call));
    ASSERT_TRUE(cause.has_value()) << "the failure noted no cause";
    EXPECT_EQ(cause->rule, "did not return within 200 ms, at main.cpp:85 in f()");
}

// What the code wrote, and the cause that its first report names, by which
// the failures of a call after the first are grouped.
struct WrittenCase : Row {
    std::string text;
    std::string cause;
};

const WrittenCase kWrittenCases[] = {
    {{"OfAddressSanitizerIsItsErrorAndItsFirstFrameInTheProgram"},
     "==1==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x1 at pc 0x2\n    #0 0x55 "
     "in __interceptor_memcpy libsanitizer/asan/asan_interceptors.cpp:1\n    #1 0x55 in "
     "swapMaxToEnd(int*, int) " +
         kSourceDirectory + "/main.cpp:85\nSUMMARY: AddressSanitizer: heap-buffer-overflow\n",
     "heap-buffer-overflow, main.cpp:85 in swapMaxToEnd(int*, int)"},
    {{"OfAFailedAssertionIsItAndItsFirstFrameInTheProgram"},
     "/usr/include/c++/12/bits/stl_vector.h:1123: reference operator[](size_type) [with _Tp = "
     "int]: Assertion '__n < this->size()' failed.\n==1==ERROR: AddressSanitizer: ABRT on "
     "unknown address 0x1\n    #0 0x7f in __pthread_kill_implementation "
     "nptl/pthread_kill.c:44\n    #1 0x55 in swapMaxToEnd(std::vector<int, std::allocator<int> "
     ">&) " +
         kSourceDirectory + "/main.cpp:72\n",
     "Assertion '__n < this->size()' failed, main.cpp:72 in swapMaxToEnd(std::vector<int, "
     "std::allocator<int> >&)"},
    {{"OfALambdaIsNamedWithTheRoutineThatItIsIn"},
     "==1==ERROR: AddressSanitizer: ABRT on unknown address 0x1\n    #0 0x7f in abort "
     "stdlib/abort.c:79\n    #1 0x55 in operator() " +
         kSourceDirectory + "/main.cpp:59\n    #2 0x55 in swapMaxToEnd(std::vector<int>&) " +
         kSourceDirectory + "/main.cpp:65\n",
     "ABRT, main.cpp:59 in a lambda in swapMaxToEnd(std::vector<int>&)"},
    {{"OfUndefinedBehaviourIsItsKindWithoutItsValuesAndItsFrame"},
     kSourceDirectory +
         "/main.cpp:99:14: runtime error: signed integer overflow: 2147483647 + 1 cannot be "
         "represented in type 'int'\n    #0 0x55 in swapArrayValues(int*, int, int) " +
         kSourceDirectory + "/main.cpp:99\n",
     "runtime error: signed integer overflow, main.cpp:99 in swapArrayValues(int*, int, int)"},
    {{"OfAReportWithoutAFrameOfTheProgramIsItsError"},
     "terminate called after throwing an instance of 'std::bad_alloc'\n",
     "terminate called after throwing an instance of 'std::bad_alloc'"},
    {{"OfATextWithoutAReportIsNone"}, "x = 1\nx = 2\n", ""},
};

class WhatTheCodeWrote : public testing::TestWithParam<WrittenCase> {};

TEST_P(WhatTheCodeWrote, NamesTheCauseThatItsFirstReportNames)
{
    EXPECT_EQ(causeOfTheFirstReport(GetParam().text), GetParam().cause);
}

INSTANTIATE_TEST_SUITE_P(Reports, WhatTheCodeWrote, testing::ValuesIn(kWrittenCases),
                         RowNames{"kWrittenCases"});

// A failure that noted no cause, one of GoogleTest's own assertions, say,
// and the line by which a failing test after the first is grouped.
struct MessageCase : Row {
    std::string message;
    std::string cause;
};

const MessageCase kMessageCases[] = {
    {{"OfGoogleTestsOwnAssertionKeepsItsValues"},
     "Expected equality of these values:\n  after\n    Which is: { 1, 2 }\n  due\n    Which "
     "is: { 2, 1 }",
     "Expected equality of these values: after Which is: { 1, 2 } due Which is: { 2, 1 }"},
    {{"ThatQuotesAReportIsNotNamedByIt"},
     "a sample report:\n==1==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x1\n    #0 "
     "0x55 in f27() main.cpp:27",
     "a sample report: ==1==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x1 #0 0x55 "
     "in f27() main.cpp:27"},
    {{"ThatIsLongIsCutToFit"}, std::string(1000, 'x'), std::string(kMostCause - 3, 'x') + "..."},
};

class AFailureAfterTheFirstTests : public testing::TestWithParam<MessageCase> {};

TEST_P(AFailureAfterTheFirstTests, IsShownByTheLineThatNamesItsCause)
{
    EXPECT_EQ(causeLine(GetParam().message), GetParam().cause);
}

INSTANTIATE_TEST_SUITE_P(Messages, AFailureAfterTheFirstTests, testing::ValuesIn(kMessageCases),
                         RowNames{"kMessageCases"});

}  // namespace
