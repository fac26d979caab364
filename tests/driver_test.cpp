// Unit tests of the driver, run in this process.

#include "allocation_count.h"

#include <gtest/gtest.h>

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
// and how much had been written when each allocation was made. Its own
// storage is set aside beforehand, so that the only allocations made while
// the driver runs are the driver's.
class OutputRecorder : public std::streambuf {
public:
    OutputRecorder()
    {
        constexpr std::size_t kRoom = 4096;
        written_.reserve(kRoom);
        writtenAtEachFlush_.reserve(kRoom);
        writtenAtEachAllocation_.reserve(kRoom);
        allocationsSeen_ = allocationsSoFar().allocations;
    }

    // Notes, for each allocation made since it last looked, how much had
    // been written by then: nothing is written but through this buffer.
    void noteAllocations()
    {
        for (const std::size_t now = allocationsSoFar().allocations; allocationsSeen_ < now;
             ++allocationsSeen_) {
            writtenAtEachAllocation_.push_back(written_.size());
        }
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
    std::string written_;
    std::vector<std::size_t> writtenAtEachFlush_;
    std::vector<std::size_t> writtenAtEachAllocation_;
    std::size_t allocationsSeen_;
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
    std::size_t bytesAllocated;
};

DriverRun runTheDriver()
{
    OutputRecorder recorder;
    const std::size_t bytesBefore = allocationsSoFar().bytes;
    int status = -1;
    {
        const Redirection redirection(std::cout, &recorder);
        status = programMain();
        recorder.noteAllocations();
    }
    const std::size_t bytesAllocated = allocationsSoFar().bytes - bytesBefore;
    return {status, recorder.written(), recorder.writtenAtEachFlush(),
            recorder.writtenAtEachAllocation(), bytesAllocated};
}

TEST(TheDriver, WritesTheExpectedOutputAndReturnsZero)
{
    const std::string expected = expectedOutput();
    ASSERT_FALSE(expected.empty()) << "cannot read " << EXPECTED_OUTPUT_FILE;
    const DriverRun run = runTheDriver();
    EXPECT_EQ(expected, run.written) << "the output: - expected, + written";
    EXPECT_EQ(run.status, 0) << "the exit status";
}

TEST(TheDriver, FlushesEachLineAsSoonAsItEnds)
{
    const DriverRun run = runTheDriver();
    // One flush right after each newline, and none anywhere else.
    std::vector<std::size_t> lineEnds;
    for (std::size_t newline = run.written.find('\n'); newline != std::string::npos;
         newline = run.written.find('\n', newline + 1)) {
        lineEnds.push_back(newline + 1);
    }
    EXPECT_EQ(run.writtenAtEachFlush, lineEnds)
        << "bytes written at each flush, against the end of each line";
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

}  // namespace
