// Unit tests of the driver, each run in the watch, in a child process of
// its own.

#include "checks.h"
#include "machinery/allocation_count.h"
#include "machinery/driver_runs.h"
#include "machinery/failures.h"
#include "machinery/places.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace {

// Every test runs the driver once, and fails at once where the driver does
// not return: what it checks needs the whole run.
class TheDriver : public testing::Test {
protected:
    void SetUp() override
    {
        run_ = runTheDriver();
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
                              std::string("the first ") + accesses.firstFileOpenedForReading +
                                  atInTheProgram(accesses.firstFileOpenedForReadingAt)}),
                        accesses.filesOpenedForReading, 0U);
    EXPECT_PRED_FORMAT2((Same{"the files opened for writing while the driver ran",
                              std::string("the first ") + accesses.firstFileOpenedForWriting +
                                  atInTheProgram(accesses.firstFileOpenedForWritingAt)}),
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
    EXPECT_PRED_FORMAT1((Holds{"the driver wrote to standard error" +
                                   atInTheProgram(run().call.accesses.firstErrorWrittenAt) + ":",
                               excerptOf(run().call.error)}),
                        run().call.error.empty());
}

TEST_F(TheDriver, ReadsNoInput)
{
    EXPECT_PRED_FORMAT2((Same{"the bytes that the driver took from standard input" +
                              atInTheProgram(run().call.accesses.firstInputTakenAt)}),
                        run().call.inputTaken, 0U);
}

TEST_F(TheDriver, ReadsNoEnvironmentVariable)
{
    const Accesses& accesses = run().call.accesses;
    EXPECT_PRED_FORMAT2((Same{"the looks at the environment while the driver ran, through getenv, "
                              "secure_getenv or a setlocale that takes it",
                              std::string("the first ") + accesses.firstEnvironmentRead +
                                  atInTheProgram(accesses.firstEnvironmentReadAt)}),
                        accesses.environmentReads, 0U);
}

}  // namespace
