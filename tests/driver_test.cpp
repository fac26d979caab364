// Unit test of the driver, run in this process.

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

// A stream buffer without a buffer of its own: every character reaches it at
// once, and each flush records everything written so far.
class FlushRecorder : public std::streambuf {
public:
    [[nodiscard]] const std::string& written() const { return written_; }
    [[nodiscard]] const std::vector<std::string>& writtenAtEachFlush() const { return flushes_; }

protected:
    int_type overflow(int_type character) override
    {
        if (!traits_type::eq_int_type(character, traits_type::eof())) {
            written_.push_back(traits_type::to_char_type(character));
        }
        return traits_type::not_eof(character);
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        written_.append(text, static_cast<std::size_t>(count));
        return count;
    }

    int sync() override
    {
        flushes_.push_back(written_);
        return 0;
    }

private:
    std::string written_;
    std::vector<std::string> flushes_;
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

TEST(TheDriver, FlushesEachLineAsSoonAsItEnds)
{
    const std::string expected = expectedOutput();
    ASSERT_FALSE(expected.empty()) << "cannot read " << EXPECTED_OUTPUT_FILE;

    FlushRecorder recorder;
    int status = -1;
    {
        const Redirection redirection(std::cout, &recorder);
        status = programMain();
    }

    EXPECT_EQ(status, 0);
    EXPECT_EQ(recorder.written(), expected);
    // One flush right after each newline, and none anywhere else.
    std::vector<std::string> linesSoFar;
    for (std::size_t end = expected.find('\n'); end != std::string::npos;
         end = expected.find('\n', end + 1)) {
        linesSoFar.push_back(expected.substr(0, end + 1));
    }
    EXPECT_EQ(recorder.writtenAtEachFlush(), linesSoFar);
}

}  // namespace
