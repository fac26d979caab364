// Tests of the watch itself, on code of their own that does to it what a
// slip in the program's code could: each case says how the watch must tell
// it. A watch that runs in a watched call is that call's alone, so the
// cases that time out run inside one, and leave this process as it was.

#include "watched_call.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The hung calls really run this long, so it sets what their tests cost. The budget test hands out
// twice as much, 400 ms, and has its first call sleep through one half.
constexpr std::chrono::milliseconds kShortLimit{200};

// What the code did to its process, and how the watch must tell it.
struct EndingCase {
    std::string name;
    void (*code)();
    Ending ending;
    int number;  // the exit status or the signal
};

// Writes 2 MiB to standard error, twice what the watch lets through.
void writeTooMuchToStandardError()
{
    // 512 blocks of 4096 bytes make 2,097,152. The results of fwrite() are not looked at, since
    // the case expects SIGXFSZ, which the kernel sends at a write past the file size limit, to end
    // the process before the loop does.
    const std::string block(4096, 'e');
    for (int blocks = 0; blocks < 512; ++blocks) {
        std::fwrite(block.data(), 1, block.size(), stderr);
    }
}

// Tells the test more than it keeps.
void tellTooMuch()
{
    // Five records of 1 MiB each. The case expects kFlooded together with SIGKILL, so the watch
    // must tell this ending apart from a process that some other signal killed.
    const std::vector<char> block(std::size_t{1} << 20, 't');
    for (int blocks = 0; blocks < 5; ++blocks) {
        tellTheTest(block);
    }
}

// A stray store over the start of the memory that the watch shares with
// this process: the one shared mapping of /dev/zero that the watched
// process holds.
void storeIntoTheReport()
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        // Linux lists shared anonymous memory under the name /dev/zero, and the s in rw-s marks a
        // shared mapping, so private memory is passed over.
        if (line.find(" rw-s ") != std::string::npos &&
            line.find("/dev/zero") != std::string::npos) {
            // A line begins with the range's two addresses, as in 7f1200000000-7f1200200000. With
            // base 16, stoul() stops at the dash and gives the start of the range.
            const unsigned long start = std::stoul(line, nullptr, 16);
            // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr)
            std::memset(reinterpret_cast<void*>(start), 0x7f, 512);
        }
    }
}

const EndingCase kEndingCases[] = {
    {"ReturnsAndIsHeard", [] { tellTheTest(42); }, Ending::kReturned, 0},
    {"ExitsWithItsStatus", [] { std::exit(3); }, Ending::kExited, 3},
    {"ExitsWithStatus0WithoutReturning", [] { std::_Exit(0); }, Ending::kExited, 0},
    {"IsKilledBySignal", [] { std::raise(SIGTERM); }, Ending::kKilled, SIGTERM},
    {"ThrowsAndEndsThroughTerminate", [] { throw std::runtime_error("thrown"); }, Ending::kKilled,
     SIGABRT},
    {"StopsItself", [] { std::raise(SIGSTOP); }, Ending::kStopped, SIGSTOP},
    {"WritesWithoutEnd", writeTooMuchToStandardError, Ending::kKilled, SIGXFSZ},
    {"TellsWithoutEnd", tellTooMuch, Ending::kFlooded, 0},
    {"StoresIntoTheReport", storeIntoTheReport, Ending::kSpoiledReport, 0},
};

class WatchedCallEnding : public testing::TestWithParam<EndingCase> {};

TEST_P(WatchedCallEnding, IsToldAsItHappened)
{
    const EndingCase& testCase = GetParam();
    const WatchedCall call = watchCall(testCase.code);
    EXPECT_EQ(static_cast<int>(call.ending), static_cast<int>(testCase.ending))
        << "how the call ended, as the watch's Ending counts";
    if (testCase.ending != Ending::kReturned && testCase.ending != Ending::kFlooded &&
        testCase.ending != Ending::kSpoiledReport) {
        EXPECT_EQ(call.number, testCase.number) << "the exit status or the signal";
    }
    if (testCase.ending == Ending::kReturned) {
        EXPECT_EQ(recordsIn<int>(call.told), std::vector<int>{42}) << "what the code told";
    }
}

INSTANTIATE_TEST_SUITE_P(Code, WatchedCallEnding, testing::ValuesIn(kEndingCases),
                         [](const testing::TestParamInfo<EndingCase>& instance) {
                             return instance.param.name;
                         });

// A watch run in a watched call, whose findings the outer call hands back.
template <typename Record>
std::vector<Record> toldByAWatchInAWatch(void (*code)())
{
    // The code runs in the outer call's process and makes its own watched calls there, so what
    // those leave noted, such as a hang, goes away with that process. Record must be the type that
    // the code passes to tellTheTest(). A bad ending of the outer call is a failure but does not
    // stop the function, so the result may be empty and callers must look at its size before they
    // take front().
    const WatchedCall outer = watchCall(code);
    EXPECT_EQ(static_cast<int>(outer.ending), static_cast<int>(Ending::kReturned))
        << "the watched call that ran the watch\n"
        << excerptOf(outer.error);
    return recordsIn<Record>(outer.told);
}

void loopForEver()
{
    // The volatile counter gives the loop a side effect at every turn. Without one, C++ lets the
    // compiler assume that the loop ends, and it could be removed.
    for (volatile int spin = 0;; spin = spin + 1) {
    }
}

TEST(AWatchedCallThatTimesOut, IsEndedAtItsLimitAndTheLaterCallsOfItsProcessAreSkipped)
{
    const auto endings = toldByAWatchInAWatch<Ending>([] {
        const auto start = std::chrono::steady_clock::now();
        const WatchedCall hung = watchCall(loopForEver, kShortLimit);
        tellTheTest(hung.ending);
        // Well within the limit again, and far below the default one.
        const bool endedInTime = std::chrono::steady_clock::now() - start < 2 * kShortLimit;
        tellTheTest(endedInTime ? Ending::kTimedOut : Ending::kReturned);
        tellTheTest(watchCall([] {}).ending);
    });
    EXPECT_EQ(endings,
              (std::vector<Ending>{Ending::kTimedOut, Ending::kTimedOut, Ending::kNotCalled}))
        << "the call that timed out, whether it was ended within twice its limit, and the call "
           "after it";
}

TEST(AMarkOfAnotherRun, IsNotTakenForThisOnes)
{
    const auto endings = toldByAWatchInAWatch<Ending>([] {
        char path[] = "/tmp/watch-mark-XXXXXX";
        const int file = mkstemp(path);
        const std::string mark = "1:1 Another.Test\n";
        if (file < 0 || write(file, mark.data(), mark.size()) < 0) {
            return;
        }
        close(file);
        setenv("WATCH_HANG_MARK", path, 1);
        tellTheTest(watchCall([] {}).ending);
        unlink(path);
    });
    EXPECT_EQ(endings, std::vector<Ending>{Ending::kReturned});
}

// Starts a process that leaves the code's process group through setsid(),
// as a daemon does, and sleeps; tells the test its number.
void leaveASleeperBehind()
{
    // The pipe brings the sleeper's number back from two processes down. Neither end is closed, so
    // the read below asks for exactly one number and does not wait for the end of the pipe.
    int ends[2];
    if (pipe(ends) != 0) {
        return;
    }
    const pid_t child = fork();
    if (child == 0) {
        // Its own child, which calls setsid(), outlives it.
        const pid_t sleeper = fork();
        if (sleeper == 0) {
            // setsid() fails for the leader of a process group, which a process fresh from fork()
            // is not. After it, a signal to the code's group no longer reaches the sleeper.
            setsid();
            // Far longer than the call takes, so a sleeper that is gone afterwards was ended by
            // the watch; still, it goes by itself should the watch overlook it.
            sleep(20);
            _exit(0);
        }
        // Only this process learns the sleeper's number from fork(), so it has to pass it on
        // before it exits. A failed fork() is passed on as well, as -1.
        static_cast<void>(write(ends[1], &sleeper, sizeof sleeper));
        _exit(0);
    }
    // Waiting here takes the middle process out of the count, so that the sleeper is the one
    // process left behind. It also means that the number is already in the pipe when the read
    // comes.
    waitpid(child, nullptr, 0);
    pid_t sleeper = 0;
    if (read(ends[0], &sleeper, sizeof sleeper) == sizeof sleeper) {
        tellTheTest(sleeper);
    }
}

TEST(AProcessThatTheCodeLeavesBehind, IsCountedAndDoesNotOutliveTheCall)
{
    const WatchedCall call = watchCall(leaveASleeperBehind);
    const std::vector<pid_t> sleepers = recordsIn<pid_t>(call.told);
    ASSERT_EQ(sleepers.size(), 1U) << "the sleeper's number, as the code told it";
    EXPECT_EQ(call.processesLeftBehind, 1U) << "processes left behind";
    EXPECT_NE(kill(sleepers.front(), 0), 0) << "the sleeper still runs after the call";
}

TEST(TheWatchedCode, InheritsNoDescriptorButTheStandardStreams)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const int writeEnd = ends[1];
    // The code tries the very descriptor number that the test holds open. In its own process the
    // number should be closed, so that write() returns -1; a returned 1 would mean that it was
    // inherited.
    const WatchedCall call =
        watchCall([writeEnd] { tellTheTest(static_cast<int>(write(writeEnd, "x", 1))); });
    // Has to come before the read: with a writing end still open and nothing written, read() would
    // block instead of returning 0 at the end of the pipe.
    close(writeEnd);
    char got = 0;
    EXPECT_EQ(read(ends[0], &got, 1), 0) << "the code wrote into a descriptor of the test's";
    close(ends[0]);
    EXPECT_EQ(recordsIn<int>(call.told), std::vector<int>{-1}) << "what the code's write returned";
}

TEST(TheWatchedCode, MayClearTheEnvironmentAndLookInIt)
{
    const WatchedCall call = watchCall([] {
        clearenv();
        tellTheTest(std::getenv("HOME") == nullptr ? 1 : 0);
    });
    ASSERT_EQ(static_cast<int>(call.ending), static_cast<int>(Ending::kReturned))
        << excerptOf(call.error);
    EXPECT_EQ(recordsIn<int>(call.told), std::vector<int>{1}) << "getenv found no variable";
    EXPECT_EQ(call.environmentReads, 1U);
}

struct OpenMode {
    std::string name;
    const char* mode;
    bool writes;
};

const OpenMode kOpenModes[] = {
    {"Read", "r", false},
    {"ReadInACharacterSet", "r,ccs=latin1", false},
    {"ReadClosingOnExec", "re", false},
    {"Write", "w", true},
    {"Append", "a", true},
    {"ReadAndWrite", "r+", true},
    {"ReadAndWriteInBinary", "rb+", true},
};

class AFileOpenedWithFopen : public testing::TestWithParam<OpenMode> {};

TEST_P(AFileOpenedWithFopen, CountsAsWrittenWhereItsModeWrites)
{
    const OpenMode& mode = GetParam();
    const WatchedCall call = watchCall([&mode] {
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
            std::fopen("/dev/null", mode.mode), &std::fclose);
    });
    EXPECT_EQ(call.filesOpenedForWriting, mode.writes ? 1U : 0U) << "for the mode " << mode.mode;
}

INSTANTIATE_TEST_SUITE_P(Modes, AFileOpenedWithFopen, testing::ValuesIn(kOpenModes),
                         [](const testing::TestParamInfo<OpenMode>& instance) {
                             return instance.param.name;
                         });

#if defined(__SANITIZE_ADDRESS__)
// Where the code keeps the address of its storage until it loses it; a
// global, so that the compiler keeps the allocation.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
int* volatile lostStorage = nullptr;

TEST(StorageThatTheCodeLoses, FailsTheCallWhereLeaksAreLookedFor)
{
    const WatchedCall call = watchCall([] {
        lostStorage = new int[4];  // NOLINT(cppcoreguidelines-owning-memory)
        lostStorage = nullptr;
    });
    EXPECT_TRUE(call.leaked) << "the call's ending, standard error:\n" << excerptOf(call.error);
}
#endif

// What returned() reports, caught rather than counted: at the place given,
// or with none given, at its caller's.
std::vector<testing::TestPartResult> reportsOf(const WatchedCall& call, const char* file = nullptr,
                                               int line = 0)
{
    // Declared outside the block below because the reporter writes into it and must be gone first.
    testing::TestPartResultArray results;
    {
        // While this object lives, failures of this thread go to results and do not fail the
        // running test. The block ends it right after returned(), so that the callers' own checks
        // count again.
        const testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        if (file != nullptr) {
            returned(call, {"the code"}, file, line);
        } else {
            // Gives no place, so the report must name this very line, which the tests of the
            // default place rely on.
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
    WatchedCall call;
    call.ending = Ending::kExited;
    call.number = 3;
    const std::vector<testing::TestPartResult> reports = reportsOf(call, "given.cpp", 7);
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_STREQ(reports.front().file_name(), "given.cpp");
    EXPECT_EQ(reports.front().line_number(), 7);
    EXPECT_TRUE(reports.front().fatally_failed());
    EXPECT_NE(std::string(reports.front().message())
                  .find("the code ended its process without returning: it exited with status 3"),
              std::string::npos)
        << reports.front().message();
}

// The place that a test's helper gives by default is its own caller's.
TEST(AFailedCall, IsReportedByDefaultAtTheLineThatCalledReturned)
{
    WatchedCall call;
    call.ending = Ending::kKilled;
    call.number = SIGSEGV;
    const std::vector<testing::TestPartResult> reports = reportsOf(call);
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_STREQ(reports.front().file_name(), __FILE__);
    EXPECT_LT(reports.front().line_number(), __LINE__);
}

// A text, and how an excerpt must show it.
struct ExcerptCase {
    std::string name;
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

const ExcerptCase kExcerptCases[] = {
    {"ShortTextIsWhole", "one\ntwo\n", "one\ntwo\n"},
    {"TwentyThreeLinesAreWhole", linesFrom(1, 23), linesFrom(1, 23)},
    {"LongerTextKeepsItsFirst20LinesAndItsLast3", linesFrom(1, 100),
     linesFrom(1, 20) + "[... " + std::to_string(linesFrom(21, 97).size()) + " of its " +
         std::to_string(linesFrom(1, 100).size()) + " bytes left out ...]\n" + linesFrom(98, 100)},
    {"OneLongLineKeepsItsFirst2000BytesAndItsLast300", std::string(3000, 'x') + "y",
     std::string(2000, 'x') + "\n[... 701 of its 3001 bytes left out ...]\n" +
         std::string(299, 'x') + "y"},
};

class AnExcerpt : public testing::TestWithParam<ExcerptCase> {};

TEST_P(AnExcerpt, ShowsTheStartAndTheEndAndCountsWhatIsLeftOut)
{
    EXPECT_EQ(excerptOf(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Texts, AnExcerpt, testing::ValuesIn(kExcerptCases),
                         [](const testing::TestParamInfo<ExcerptCase>& instance) {
                             return instance.param.name;
                         });

}  // namespace
