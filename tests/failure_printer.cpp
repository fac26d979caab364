/*
 * Prints failures as a GoogleTest listener that holds back repetition: the first test to fail is
 * printed as its failures arrive, while later failing tests are only collected and printed when
 * the program ends. OnTestStart clears what belongs to one test, OnTestPartResult fills it in, and
 * OnTestEnd turns it into counts and groups, so the events must come in that order. causeLine
 * supplies the text by which later tests are grouped, so two tests share a group only where their
 * lines are equal after cutting.
 */
#include "failure_printer.h"

#include "excerpt.h"
#include "reporting.h"
#include "sanitizer_report.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

class FailurePrinter : public testing::EmptyTestEventListener {
public:
    explicit FailurePrinter(std::string program) : program_(std::move(program)) {}

private:
    void OnTestStart(const testing::TestInfo& test) override
    {
        // wholeTest_ and lastSkip_ are not cleared here, as they must outlast the test that set
        // them.
        test_ = std::string(test.test_suite_name()) + '.' + test.name();
        cause_.clear();
        notCalled_ = false;
    }

    void OnTestPartResult(const testing::TestPartResult& result) override
    {
        const std::string message = withoutGoogleTestsWord(result.message());
        if (result.skipped()) {
            // rfind from position 0 can match only at the start, so the text found later in a
            // message does not count.
            if (message.rfind(kNotCalled, 0) == 0) {
                // Such a skip prints neither its reason nor, in OnTestEnd, its name; only the
                // closing line counts it.
                notCalled_ = true;
            } else if (message != lastSkip_) {
                // Tests skipped for one reason, one after another, give it once.
                lastSkip_ = message;
                std::cout << "Skipped: " << lastSkip_ << '\n';
            }
        } else if (result.failed()) {
            // The first failure of the run claims wholeTest_; further failures of that test match
            // its name and are printed too.
            if (wholeTest_.empty() || wholeTest_ == test_) {
                wholeTest_ = test_;
                std::cout << (result.file_name() != nullptr ? result.file_name() : "unknown file")
                          << ':' << result.line_number() << ": Failure\n"
                          << message << '\n';
            } else if (cause_.empty()) {
                cause_ = causeLine(message);
            }
        }
    }

    void OnTestEnd(const testing::TestInfo& test) override
    {
        if (test.result()->Failed()) {
            ++failed_;
            if (test_ == wholeTest_) {
                std::cout << "[  FAILED  ] " << test_ << '\n';
            } else {
                // A linear search over a vector keeps the groups in the order in which their
                // causes first appeared.
                const auto group =
                    std::find_if(later_.begin(), later_.end(),
                                 [this](const Group& met) { return met.cause == cause_; });
                if (group == later_.end()) {
                    later_.push_back({cause_, test_, 1});
                } else {
                    ++group->tests;
                }
            }
        } else if (test.result()->Skipped()) {
            ++skipped_;
            if (notCalled_) {
                // Counted in skipped_ as well, so this number is a part of that one and is not
                // added to the total.
                ++skippedAfterAHang_;
            } else {
                std::cout << "[  SKIPPED ] " << test_ << '\n';
            }
        } else {
            ++passed_;
        }
        // Text still buffered would be lost if a later test ended the process by a signal or
        // _exit.
        std::cout.flush();
    }

    void OnTestProgramEnd(const testing::UnitTest& /*unit*/) override
    {
        for (const Group& group : later_) {
            std::cout << "[  FAILED  ] " << group.first;
            // The first test is already named, so a group of 3 reads "and 2 more tests" and a
            // group of 2 "and 1 more test".
            if (group.tests > 1) {
                std::cout << ", and " << group.tests - 1
                          << (group.tests == 2 ? " more test" : " more tests")
                          << " with the same cause";
            }
            std::cout << ":\n             " << group.cause << '\n';
        }
        const int ran = passed_ + failed_ + skipped_;
        if (ran > 0) {
            std::cout << ran << (ran == 1 ? " test ran: " : " tests ran: ") << passed_
                      << " passed, " << failed_ << " failed, " << skipped_ << " skipped";
            if (skippedAfterAHang_ > 0) {
                std::cout << ", " << skippedAfterAHang_ << " of them because a call timed out";
            }
            std::cout << ".\n";
        }
        if (!later_.empty()) {
            std::cout << "Each test after the first that failed is shown by its cause; " << program_
                      << " run by itself shows each failure whole.\n";
        }
        std::cout.flush();
    }

    // FAIL() puts GoogleTest's own word before the message, which says what
    // failed itself.
    static std::string withoutGoogleTestsWord(std::string message)
    {
        const std::string word = "Failed\n";
        // compare clips its range to the message, so one shorter than the word, even an empty one,
        // is simply unequal.
        if (message.compare(0, word.size(), word) == 0) {
            message.erase(0, word.size());
        }
        return message;
    }

    // Later failing tests of one cause.
    struct Group {
        std::string cause;
        std::string first;
        int tests;
    };

    std::string program_;
    std::string test_;       // the running test
    std::string wholeTest_;  // the test whose failures are shown whole
    std::string cause_;      // of the running test's first failure, where it is not shown whole
    std::vector<Group> later_;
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
    // The search starts after argv[0], the program's own name.
    return std::any_of(argv + 1, argv + argc,
                       [](const char* given) { return std::strcmp(given, kOneScreen) == 0; });
}

std::unique_ptr<testing::TestEventListener> failurePrinter(std::string program)
{
    return std::make_unique<FailurePrinter>(std::move(program));
}

std::string causeLine(const std::string& message)
{
    std::string line = causeOfTheFirstReport(message);
    if (line.empty()) {
        std::istringstream lines(message);
        std::getline(lines, line);
        // For "it printed:", a blank line and "  abc", the blank line adds nothing, the colon
        // still stands last, and the next line makes "it printed: abc", which ends the loop. If
        // the message runs out first, the line keeps its colon.
        for (std::string next; !line.empty() && line.back() == ':' && std::getline(lines, next);) {
            const std::size_t words = next.find_first_not_of(' ');
            line += words == std::string::npos ? "" : ' ' + next.substr(words);
        }
    }
    return lineCutTo(line, kMostCause);
}
