// The unit tests' entry point, in place of the program's main, which the
// driver's tests call themselves. A run prints what a reader of a failure
// needs and no more: the failures of the first test that fails, whole, each
// at the test's line; for each later test that fails, its name and the
// first line of its first failure; then a line of what the run came to,
// which counts the tests that were skipped because a call timed out rather
// than name them. Nothing is printed of the tests that passed.
// --every_failure_whole prints each failure whole.
#include "harness.h"
#include "reporting.h"
#include "watched_call.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <utility>

namespace {

constexpr const char* kEveryFailureWhole = "--every_failure_whole";

class FailurePrinter : public testing::EmptyTestEventListener {
public:
    FailurePrinter(std::string program, bool everyFailureWhole)
        : program_(std::move(program)), everyFailureWhole_(everyFailureWhole)
    {
    }

private:
    // Each run of the tests, as --gtest_repeat asks for more, is one of its
    // own.
    void OnTestIterationStart(const testing::UnitTest& /*unit*/, int /*iteration*/) override
    {
        forgetEarlierHang();
    }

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
            if (everyFailureWhole_ || wholeTest_.empty() || wholeTest_ == test_) {
                wholeTest_ = test_;
                std::cout << (result.file_name() != nullptr ? result.file_name() : "unknown file")
                          << ':' << result.line_number() << ": Failure\n"
                          << message << '\n';
            } else if (firstLine_.empty()) {
                firstLine_ = message.substr(0, message.find('\n'));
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
        if (ran == 0) {
            std::cout << "No test matches the filter '" << GTEST_FLAG_GET(filter) << "'.\n";
        } else {
            std::cout << ran << (ran == 1 ? " test ran: " : " tests ran: ") << passed_
                      << " passed, " << failed_ << " failed, " << skipped_ << " skipped";
            if (skippedAfterAHang_ > 0) {
                std::cout << ", " << skippedAfterAHang_ << " of them because a call timed out";
            }
            std::cout << ".\n";
        }
        if (cut_) {
            std::cout << "Each failure after the first test's is cut to its first line; "
                      << program_ << ' ' << kEveryFailureWhole << " shows each whole.\n";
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
    bool everyFailureWhole_;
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

// As GoogleTest asks for its help, in which case it runs nothing.
bool asksForHelp(int argc, char** argv)
{
    return std::any_of(argv + 1, argv + argc, [](const char* given) {
        const std::string argument = given;
        return argument == "--help" || argument == "-h" || argument == "-?" || argument == "/?" ||
               argument == "--gtest_help";
    });
}

}  // namespace

// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
int __wrap_main(int argc, char** argv)
{
    const bool help = asksForHelp(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    if (help) {
        std::cout << "\nThis test program's own option:\n  " << kEveryFailureWhole
                  << "\n      Print each failure whole, not only the first test's.\n";
        return 0;
    }
    // What GoogleTest leaves of the arguments is the program's name and
    // those it does not know.
    const bool everyFailureWhole = std::any_of(argv + 1, argv + argc, [](const char* given) {
        return given == std::string(kEveryFailureWhole);
    });
    testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    testing::TestEventListeners& listeners = unit.listeners();
    // GoogleTest hands over its printer, and owns the one it is given.
    // NOLINTBEGIN(cppcoreguidelines-owning-memory)
    delete listeners.Release(listeners.default_result_printer());
    listeners.Append(new FailurePrinter(argv[0], everyFailureWhole));
    // NOLINTEND(cppcoreguidelines-owning-memory)
    const int status = RUN_ALL_TESTS();
    // A filter that matches nothing ran nothing of what was asked.
    const bool listed = GTEST_FLAG_GET(list_tests);
    return status != 0 || (!listed && unit.test_to_run_count() == 0) ? 1 : 0;
}
