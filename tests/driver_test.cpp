// Unit tests of the driver, each run in the watch, in a child process of
// its own.

#include "checks.h"
#include "machinery/allocation_count.h"
#include "machinery/calls.h"
#include "machinery/failures.h"
#include "machinery/harness.h"
#include "machinery/watch.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iostream>
#include <iterator>
#include <streambuf>
#include <string>
#include <vector>

namespace {

// What a run of the driver tells the test, as it happens: each character written
// through std::cout, each flush, and how it ended, each with the count of
// allocations and releases made so far.
struct Event {
    enum Kind { kStarted, kWritten, kFlushed, kStreamBufferReplaced, kReturned } kind;
    int value;  // the character written, or the status returned
    AllocationCount allocations;
};

// A stream buffer without a buffer of its own, so that every character
// reaches it at once, and with no storage of its own: it tells the test
// each event as it comes, and the only allocations made while the driver
// runs are the driver's.
class OutputRecorder : public std::streambuf {
public:
    OutputRecorder() { note(Event::kStarted); }

    static void note(Event::Kind kind, int value = 0)
    {
        tellTheTest(Event{kind, value, allocationsSoFar()});
    }

protected:
    int_type overflow(int_type character) override
    {
        if (!traits_type::eq_int_type(character, traits_type::eof())) {
            note(Event::kWritten, traits_type::to_char_type(character));
        }
        return traits_type::not_eof(character);
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        for (std::streamsize at = 0; at < count; ++at) {
            note(Event::kWritten, text[at]);
        }
        return count;
    }

    int sync() override
    {
        note(Event::kFlushed);
        return 0;
    }
};

// Points a stream at another buffer for as long as it lives.
class Redirection {
public:
    Redirection(std::ostream& stream, std::streambuf* buffer)
        : stream_(stream), saved_(stream.rdbuf(buffer))
    {
    }
    ~Redirection() { stream_.rdbuf(saved_); }
    Redirection(const Redirection&) = delete;
    Redirection& operator=(const Redirection&) = delete;
    Redirection(Redirection&&) = delete;
    Redirection& operator=(Redirection&&) = delete;

private:
    std::ostream& stream_;
    std::streambuf* saved_;
};

// What one run of the driver did, in a process of its own.
struct DriverRun {
    Call call;
    bool streamBufferReplaced = false;  // whether std::cout was given another buffer
    int status = -1;
    std::string written;  // through std::cout
    // How much had been written at each flush, allocation and release.
    std::vector<std::size_t> writtenAtEachFlush;
    std::vector<std::size_t> writtenAtEachAllocation;
    std::vector<std::size_t> writtenAtEachRelease;
    std::size_t bytesAllocated = 0;
};

// The driver run in the watch, as the C runtime would call it, with its
// std::cout handed to the recorder.
Call watchTheDriver()
{
    return callWatched("the driver", [] {
        OutputRecorder recorder;
        const Redirection redirection(std::cout, &recorder);
        std::string name = "max_to_end";
        char* arguments[] = {name.data(), nullptr};
        const int status = __real_main(1, arguments, environ);
        if (std::cout.rdbuf() != &recorder) {
            OutputRecorder::note(Event::kStreamBufferReplaced);
        }
        OutputRecorder::note(Event::kReturned, status);
    });
}

// What the driver's events add up to: each allocation and release is noted
// against what had been written by the first event that saw it.
DriverRun runOf(const Call& call)
{
    DriverRun run;
    run.call = call;
    const std::vector<Event> events = recordsIn<Event>(call.told);
    if (events.empty()) {
        return run;
    }
    AllocationCount seen = events.front().allocations;
    for (const Event& event : events) {
        run.writtenAtEachAllocation.insert(run.writtenAtEachAllocation.end(),
                                           event.allocations.allocations - seen.allocations,
                                           run.written.size());
        run.writtenAtEachRelease.insert(run.writtenAtEachRelease.end(),
                                        event.allocations.releases - seen.releases,
                                        run.written.size());
        run.bytesAllocated += event.allocations.bytes - seen.bytes;
        seen = event.allocations;
        switch (event.kind) {
        case Event::kWritten:
            run.written.push_back(static_cast<char>(event.value));
            break;
        case Event::kFlushed:
            run.writtenAtEachFlush.push_back(run.written.size());
            break;
        case Event::kStreamBufferReplaced:
            run.streamBufferReplaced = true;
            break;
        case Event::kReturned:
            run.status = event.value;
            break;
        case Event::kStarted:
            break;
        }
    }
    return run;
}

// Every test runs the driver once, and fails at once where the driver does
// not return: what it checks needs the whole run.
class TheDriver : public testing::Test {
protected:
    void SetUp() override
    {
        run_ = runOf(watchTheDriver());
        const std::string written =
            run_.written.empty() ? "It had written nothing through std::cout."
                                 : "It had written " + std::to_string(run_.written.size()) +
                                       " bytes through std::cout:\n" + excerptOf(run_.written);
        returned(run_.call, {"the driver", written});
    }

    [[nodiscard]] const DriverRun& run() const { return run_; }

private:
    DriverRun run_;
};

// In the order of the rules a fault is likeliest to break first: the bytes,
// the files opened, whose streams take storage of their own, the storage,
// and then when each line leaves.
TEST_F(TheDriver, WritesTheExpectedOutputAndReturnsZero)
{
    const std::string expected = contentsOfFile(EXPECTED_OUTPUT_FILE);
    ASSERT_PRED_FORMAT1(Holds{"cannot read " EXPECTED_OUTPUT_FILE}, !expected.empty());
    // A stream buffer that std::cout was given while the driver ran writes
    // to standard output itself: that output went through std::cout too.
    const std::string written =
        run().written + (run().streamBufferReplaced ? run().call.output : std::string());
    EXPECT_PRED_FORMAT2(Same{"the output through std::cout"}, written, expected);
    if (!run().streamBufferReplaced) {
        EXPECT_PRED_FORMAT1((Holds{"the driver wrote to standard output other than through "
                                   "std::cout:",
                                   excerptOf(run().call.output)}),
                            run().call.output.empty());
    }
    EXPECT_PRED_FORMAT2(Same{"the exit status"}, run().status, 0);
}

TEST_F(TheDriver, OpensNoFile)
{
    const Accesses& accesses = run().call.accesses;
    EXPECT_PRED_FORMAT2((Same{"the files opened for reading while the driver ran",
                              std::string("the first ") + accesses.firstFileOpenedForReading}),
                        accesses.filesOpenedForReading, 0U);
    EXPECT_PRED_FORMAT2((Same{"the files opened for writing while the driver ran",
                              std::string("the first ") + accesses.firstFileOpenedForWriting}),
                        accesses.filesOpenedForWriting, 0U);
}

TEST_F(TheDriver, AllocatesNothingButTheVectorsTenInts)
{
    if (!allocationsAreCounted()) {
        GTEST_SKIP() << kAllocationsNotCounted;
    }
    // A stream buffer of std::cout's own is the likeliest cause of more.
    const std::string replaced =
        run().streamBufferReplaced ? ", in which std::cout was given another stream buffer" : "";
    EXPECT_PRED_FORMAT2(Same{"the allocations made while the driver ran" + replaced},
                        run().writtenAtEachAllocation.size(), 1U);
    EXPECT_PRED_FORMAT2(Same{"the bytes allocated while the driver ran" + replaced},
                        run().bytesAllocated, 10 * sizeof(int));
}

TEST_F(TheDriver, ObtainsTheVectorsStorageBeforeWritingAnything)
{
    if (!allocationsAreCounted()) {
        GTEST_SKIP() << kAllocationsNotCounted;
    }
    ASSERT_PRED_FORMAT1(Holds{"the driver allocated nothing"},
                        !run().writtenAtEachAllocation.empty());
    const std::size_t writtenFirst = run().writtenAtEachAllocation.front();
    EXPECT_PRED_FORMAT2((Same{"the bytes written before the vector's storage was obtained",
                              excerptOf(run().written.substr(0, writtenFirst))}),
                        writtenFirst, 0U);
}

TEST_F(TheDriver, ReleasesTheVectorsStorageAfterWritingAndBeforeReturning)
{
    if (!allocationsAreCounted()) {
        GTEST_SKIP() << kAllocationsNotCounted;
    }
    // The last event was the driver's return.
    EXPECT_PRED_FORMAT2(Same{"the releases made by the time the driver returned, against "
                             "its allocations"},
                        run().writtenAtEachRelease.size(), run().writtenAtEachAllocation.size());
    for (const std::size_t written : run().writtenAtEachRelease) {
        EXPECT_PRED_FORMAT2((Same{"the bytes written before storage was released",
                                  excerptOf(run().written.substr(0, written))}),
                            written, run().written.size());
    }
}

TEST_F(TheDriver, FlushesEachLineAsSoonAsItEnds)
{
    ASSERT_PRED_FORMAT1(Holds{"std::cout was given another stream buffer while the driver ran, "
                              "and what that buffer flushed cannot be seen here"},
                        !run().streamBufferReplaced);
    const std::vector<std::size_t>& flushes = run().writtenAtEachFlush;
    // Each line needs a flush made when its newline was the last byte
    // written; other flushes do no harm. The first line without one is
    // shown, and how many more there were.
    std::size_t unflushed = 0;
    std::string first;
    std::size_t lineStart = 0;
    for (int line = 1;; ++line) {
        const std::size_t newline = run().written.find('\n', lineStart);
        if (newline == std::string::npos) {
            break;
        }
        const std::size_t lineEnd = newline + 1;
        if (std::find(flushes.begin(), flushes.end(), lineEnd) == flushes.end() &&
            unflushed++ == 0) {
            first = "the first, line " + std::to_string(line) + ":\n" +
                    excerptOf(run().written.substr(lineStart, lineEnd - lineStart));
        }
        lineStart = lineEnd;
    }
    EXPECT_PRED_FORMAT2((Same{"the lines not flushed before anything more was written", first}),
                        unflushed, 0U);
}

TEST_F(TheDriver, WritesNothingToStandardError)
{
    EXPECT_PRED_FORMAT1((Holds{"the driver wrote to standard error:", excerptOf(run().call.error)}),
                        run().call.error.empty());
}

TEST_F(TheDriver, ReadsNoInput)
{
    EXPECT_PRED_FORMAT1(Holds{"the driver took bytes from standard input"}, !run().call.inputRead);
}

TEST_F(TheDriver, ReadsNoEnvironmentVariable)
{
    const Accesses& accesses = run().call.accesses;
    EXPECT_PRED_FORMAT2((Same{"the looks at the environment while the driver ran, through getenv, "
                              "secure_getenv or a setlocale that takes it",
                              std::string("the first ") + accesses.firstEnvironmentRead}),
                        accesses.environmentReads, 0U);
}

}  // namespace
