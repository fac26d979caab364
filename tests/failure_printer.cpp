#include "failure_printer.h"

#include "reporting.h"
#include "sanitizer_report.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>

namespace {

class FailurePrinter : public testing::EmptyTestEventListener {
public:
    explicit FailurePrinter(std::string program) : program_(std::move(program)) {}

private:
    void OnTestStart(const testing::TestInfo& test) override
    {
        test_ = std::string(test.test_suite_name()) + '.' + test.name();
        firstLine_.clear();
        notCalled_ = false;
    }

    void OnTestPartResult(const testing::TestPartResult& result) override
    {
        const std::string message = withoutGoogleTestsWord(result.message());
        if (result.skipped()) {
            if (message.rfind(kNotCalled, 0) == 0) {
                notCalled_ = true;
            } else if (message != lastSkip_) {
                // Tests skipped for one reason, one after another, give it once.
                lastSkip_ = message;
                std::cout << "Skipped: " << lastSkip_ << '\n';
            }
        } else if (result.failed()) {
            if (wholeTest_.empty() || wholeTest_ == test_) {
                wholeTest_ = test_;
                std::cout << (result.file_name() != nullptr ? result.file_name() : "unknown file")
                          << ':' << result.line_number() << ": Failure\n"
                          << message << '\n';
            } else if (firstLine_.empty()) {
                firstLine_ = lineThatNamesTheCause(message);
                cut_ = true;
            }
        }
    }

    void OnTestEnd(const testing::TestInfo& test) override
    {
        if (test.result()->Failed()) {
            ++failed_;
            std::cout << "[  FAILED  ] " << test_ << (firstLine_.empty() ? "" : ": " + firstLine_)
                      << '\n';
        } else if (test.result()->Skipped()) {
            ++skipped_;
            if (notCalled_) {
                ++skippedAfterAHang_;
            } else {
                std::cout << "[  SKIPPED ] " << test_ << '\n';
            }
        } else {
            ++passed_;
        }
        std::cout.flush();
    }

    void OnTestProgramEnd(const testing::UnitTest& /*unit*/) override
    {
        const int ran = passed_ + failed_ + skipped_;
        if (ran > 0) {
            std::cout << ran << (ran == 1 ? " test ran: " : " tests ran: ") << passed_
                      << " passed, " << failed_ << " failed, " << skipped_ << " skipped";
            if (skippedAfterAHang_ > 0) {
                std::cout << ", " << skippedAfterAHang_ << " of them because a call timed out";
            }
            std::cout << ".\n";
        }
        if (cut_) {
            std::cout << "Each failure after the first test's is cut to one line; " << program_
                      << " run by itself shows each whole.\n";
        }
        std::cout.flush();
    }

    // FAIL() puts GoogleTest's own word before the message, which says what
    // failed itself.
    static std::string withoutGoogleTestsWord(std::string message)
    {
        const std::string word = "Failed\n";
        if (message.compare(0, word.size(), word) == 0) {
            message.erase(0, word.size());
        }
        return message;
    }

    std::string program_;
    std::string test_;       // the running test
    std::string wholeTest_;  // the test whose failures are shown whole
    std::string firstLine_;  // of the running test's first failure, where it is cut
    bool cut_ = false;
    bool notCalled_ = false;  // whether the running test was skipped because a call timed out
    std::string lastSkip_;
    int passed_ = 0;
    int failed_ = 0;
    int skipped_ = 0;
    int skippedAfterAHang_ = 0;
};

}  // namespace

bool oneScreenAsked(int argc, const char* const* argv)
{
    return std::any_of(argv + 1, argv + argc,
                       [](const char* given) { return std::strcmp(given, kOneScreen) == 0; });
}

std::unique_ptr<testing::TestEventListener> failurePrinter(std::string program)
{
    return std::make_unique<FailurePrinter>(std::move(program));
}

namespace {

// The first line of what a failure says in its test's own words, and the
// lines after it; where the test added none, the first line of all.
std::pair<std::string, std::string> firstLinesOfItsOwn(const std::string& message)
{
    std::istringstream lines(message);
    std::string first;
    std::getline(lines, first);
    const auto starts = [](const std::string& line, const char* start) {
        return line.rfind(start, 0) == 0;
    };
    const auto withTheRest = [&lines](const std::string& line) {
        const std::string rest(std::istreambuf_iterator<char>(lines), {});
        return std::make_pair(line, rest);
    };
    // GoogleTest's account of EXPECT_EQ and its kin goes on in indented
    // lines; of EXPECT_TRUE and EXPECT_FALSE, up to the line of what was
    // expected; of EXPECT_NE and its kin, it is its first line.
    enum class Account { kIndented, kUpToExpected, kOver } account = Account::kOver;
    if (first == "Expected equality of these values:") {
        account = Account::kIndented;
    } else if (starts(first, "Value of: ")) {
        account = Account::kUpToExpected;
    } else if (!starts(first, "Expected: (")) {
        return withTheRest(first);
    }
    for (std::string line; std::getline(lines, line);) {
        if (account == Account::kUpToExpected) {
            account = starts(line, "Expected: ") ? Account::kOver : account;
        } else if (account == Account::kOver || !starts(line, "  ")) {
            return withTheRest(line);
        }
    }
    return {first, ""};
}

}  // namespace

std::string lineThatNamesTheCause(const std::string& message)
{
    std::string summary = sanitizerSummary(message);
    if (!summary.empty()) {
        return summary;
    }
    auto [line, rest] = firstLinesOfItsOwn(message);
    std::istringstream after(rest);
    for (std::string next; !line.empty() && line.back() == ':' && std::getline(after, next);) {
        const std::size_t words = next.find_first_not_of(' ');
        line += words == std::string::npos ? "" : ' ' + next.substr(words);
    }
    return line;
}
