// Unit tests of the driver, run in this process.

#include "allocation_count.h"
#include "standard_streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iostream>
#include <iterator>
#include <streambuf>
#include <string>
#include <vector>

// The program's own main, renamed by the build.
int programMain();

namespace {

// A stream buffer without a buffer of its own, so that every character
// reaches it at once. It records where each flush falls in what was written,
// and how much had been written when each allocation and each release was
// made. Its own storage is set aside beforehand, so that the only
// allocations made while the driver runs are the driver's.
class OutputRecorder : public std::streambuf {
public:
    // Notes, for each allocation and release made since it last looked, how
    // much had been written by then: nothing is written but through this
    // buffer.
    void noteAllocations()
    {
        const AllocationCount now = allocationsSoFar();
        writtenAtEachAllocation_.insert(writtenAtEachAllocation_.end(),
                                        now.allocations - seen_.allocations, written_.size());
        writtenAtEachRelease_.insert(writtenAtEachRelease_.end(), now.releases - seen_.releases,
                                     written_.size());
        seen_ = now;
    }

    [[nodiscard]] const std::string& written() const { return written_; }
    [[nodiscard]] const std::vector<std::size_t>& writtenAtEachFlush() const
    {
        return writtenAtEachFlush_;
    }
    [[nodiscard]] const std::vector<std::size_t>& writtenAtEachAllocation() const
    {
        return writtenAtEachAllocation_;
    }
    [[nodiscard]] const std::vector<std::size_t>& writtenAtEachRelease() const
    {
        return writtenAtEachRelease_;
    }

protected:
    int_type overflow(int_type character) override
    {
        noteAllocations();
        if (!traits_type::eq_int_type(character, traits_type::eof())) {
            written_.push_back(traits_type::to_char_type(character));
        }
        return traits_type::not_eof(character);
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        noteAllocations();
        written_.append(text, static_cast<std::size_t>(count));
        return count;
    }

    int sync() override
    {
        noteAllocations();
        writtenAtEachFlush_.push_back(written_.size());
        return 0;
    }

private:
    template <typename Container>
    static Container withRoom()
    {
        Container container;
        container.reserve(4096);
        return container;
    }

    // In this order: seen_ is taken once the others have their storage.
    std::string written_ = withRoom<std::string>();
    std::vector<std::size_t> writtenAtEachFlush_ = withRoom<std::vector<std::size_t>>();
    std::vector<std::size_t> writtenAtEachAllocation_ = withRoom<std::vector<std::size_t>>();
    std::vector<std::size_t> writtenAtEachRelease_ = withRoom<std::vector<std::size_t>>();
    AllocationCount seen_ = allocationsSoFar();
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

std::string expectedOutput()
{
    std::ifstream file(EXPECTED_OUTPUT_FILE, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// What one run of the driver did.
struct DriverRun {
    int status;
    std::string written;
    std::vector<std::size_t> writtenAtEachFlush;
    std::vector<std::size_t> writtenAtEachAllocation;
    std::vector<std::size_t> writtenAtEachRelease;
    std::size_t bytesAllocated;
    StandardStreamsSeen streams;
};

DriverRun runTheDriver()
{
    OutputRecorder recorder;
    const std::size_t bytesBefore = allocationsSoFar().bytes;
    int status = -1;
    StandardStreamsWatch watch;
    {
        const Redirection redirection(std::cout, &recorder);
        status = programMain();
        recorder.noteAllocations();
    }
    const std::size_t bytesAllocated = allocationsSoFar().bytes - bytesBefore;
    const StandardStreamsSeen streams = watch.stop();
    return {status,
            recorder.written(),
            recorder.writtenAtEachFlush(),
            recorder.writtenAtEachAllocation(),
            recorder.writtenAtEachRelease(),
            bytesAllocated,
            streams};
}

TEST(TheDriver, WritesTheExpectedOutputAndReturnsZero)
{
    const std::string expected = expectedOutput();
    ASSERT_FALSE(expected.empty()) << "cannot read " << EXPECTED_OUTPUT_FILE;
    const DriverRun run = runTheDriver();
    EXPECT_EQ(expected, run.written) << "the output through std::cout: - expected, + written";
    EXPECT_EQ(run.streams.output, "") << "written to standard output other than through std::cout";
    EXPECT_EQ(run.status, 0) << "the exit status";
}

TEST(TheDriver, FlushesEachLineAsSoonAsItEnds)
{
    const DriverRun run = runTheDriver();
    const std::vector<std::size_t>& flushes = run.writtenAtEachFlush;
    // Each line needs a flush made when its newline was the last byte
    // written; other flushes do no harm.
    std::size_t lineStart = 0;
    for (int line = 1;; ++line) {
        const std::size_t newline = run.written.find('\n', lineStart);
        if (newline == std::string::npos) {
            break;
        }
        const std::size_t lineEnd = newline + 1;
        EXPECT_NE(std::find(flushes.begin(), flushes.end(), lineEnd), flushes.end())
            << "line " << line << " was not flushed before anything more was written: \""
            << run.written.substr(lineStart, newline - lineStart) << '"';
        lineStart = lineEnd;
    }
}

TEST(TheDriver, ObtainsTheVectorsStorageBeforeWritingAnything)
{
    const DriverRun run = runTheDriver();
    ASSERT_FALSE(run.writtenAtEachAllocation.empty()) << "the driver allocated nothing";
    const std::size_t writtenFirst = run.writtenAtEachAllocation.front();
    EXPECT_EQ(writtenFirst, 0U)
        << "the vector's storage was obtained after this much had been written: \""
        << run.written.substr(0, writtenFirst) << '"';
}

TEST(TheDriver, AllocatesNothingButTheVectorsTenInts)
{
    const DriverRun run = runTheDriver();
    EXPECT_EQ(run.writtenAtEachAllocation.size(), 1U) << "allocations made while the driver ran";
    EXPECT_EQ(run.bytesAllocated, 10 * sizeof(int)) << "bytes allocated while the driver ran";
}

TEST(TheDriver, ReleasesTheVectorsStorageAfterWritingAndBeforeReturning)
{
    const DriverRun run = runTheDriver();
    // The recorder last looked as the driver returned.
    EXPECT_EQ(run.writtenAtEachAllocation.size() - run.writtenAtEachRelease.size(), 0U)
        << "allocations still held when the driver returned";
    for (const std::size_t written : run.writtenAtEachRelease) {
        EXPECT_EQ(written, run.written.size())
            << "storage was released before the output was complete, after: \""
            << run.written.substr(0, written) << '"';
    }
}

TEST(TheDriver, WritesNothingToStandardError)
{
    EXPECT_EQ(runTheDriver().streams.error, "") << "what the driver wrote to standard error";
}

TEST(TheDriver, ReadsNoInput)
{
    EXPECT_FALSE(runTheDriver().streams.inputRead) << "the driver took bytes from standard input";
}

}  // namespace
