#include "printer.h"

#include "calls.h"
#include "causes.h"
#include "shown.h"
#include "test_names.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Under "[  FAILED  ] ", the lines that follow a test's name.
const std::string kIndent(13, ' ');

class FailurePrinter : public testing::EmptyTestEventListener {
public:
    explicit FailurePrinter(std::string program) : program_(std::move(program)) {}

private:
    void OnTestStart(const testing::TestInfo& test) override
    {
        test_ = fullNameOf(test);
        rules_.clear();
        shown_.clear();
    }

    void OnTestPartResult(const testing::TestPartResult& result) override
    {
        const std::string message = withoutGoogleTestsWord(result.message());
        if (result.skipped()) {
            // A skip after a hang is counted, not shown.
            if (!aCallWasNotMadeIn(test_) && message != lastSkip_) {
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
            } else {
                const std::optional<Cause> noted = takeTheCause(message);
                const std::string rule = noted ? noted->rule : causeLine(message);
                if (std::find(rules_.begin(), rules_.end(), rule) == rules_.end()) {
                    rules_.push_back(rule);
                }
                if (rules_.size() == 1 && noted && shown_.empty()) {
                    shown_ = noted->shown;
                }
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
                const auto group =
                    std::find_if(later_.begin(), later_.end(),
                                 [this](const Group& met) { return met.rules == rules_; });
                if (group == later_.end()) {
                    later_.push_back({rules_, shown_, test_, 1});
                } else {
                    ++group->tests;
                }
            }
        } else if (test.result()->Skipped()) {
            ++skipped_;
            if (aCallWasNotMadeIn(test_)) {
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
        for (const Group& group : later_) {
            std::cout << "[  FAILED  ] " << group.first;
            if (group.tests > 1) {
                std::cout << ", and " << group.tests - 1
                          << (group.tests == 2 ? " more test" : " more tests")
                          << " that broke the same";
            }
            std::cout << ':';
            for (const std::string& rule : group.rules) {
                printIndented(rule);
            }
            if (!group.shown.empty() && group.shown != group.rules.front()) {
                printIndented((group.tests > 1 ? "the first: " : "") + group.shown);
            }
            std::cout << '\n';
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
        if (!wholeTest_.empty()) {
            std::cout << (later_.empty() ? ""
                                         : "Each test after the first that failed is shown "
                                           "by the rules it broke. ")
                      << "The first, by itself:\n"
                      << program_ << " --gtest_filter='" << wholeTest_ << "'\n";
        }
        std::cout.flush();
    }

    // A line under a group's first, wrapped to the width under the indent,
    // in two rows at most: the second cut to fit, where more follows.
    static void printIndented(const std::string& line)
    {
        const std::size_t width = kMostLine - kIndent.size();
        std::string rows = wrapped(line, width);
        const std::size_t first = std::min(rows.find('\n'), rows.size());
        std::cout << '\n' << kIndent << rows.substr(0, first);
        if (first < rows.size()) {
            std::string rest = rows.substr(first + 1);
            std::replace(rest.begin(), rest.end(), '\n', ' ');
            std::cout << '\n' << kIndent << lineCutTo(rest, width);
        }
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

    // Later failing tests that broke the same rules: the rules, what is
    // shown of the first test's failure, and that test.
    struct Group {
        std::vector<std::string> rules;
        std::string shown;
        std::string first;
        int tests;
    };

    std::string program_;
    std::string test_;       // the running test
    std::string wholeTest_;  // the test whose failures are shown whole
    // The rules that the running test broke, where it is not shown whole,
    // and what is shown of its first failure.
    std::vector<std::string> rules_;
    std::string shown_;
    std::vector<Group> later_;
    std::string lastSkip_;
    int passed_ = 0;
    int failed_ = 0;
    int skipped_ = 0;
    int skippedAfterAHang_ = 0;
};

}  // namespace

std::unique_ptr<testing::TestEventListener> failurePrinter(std::string program)
{
    return std::make_unique<FailurePrinter>(std::move(program));
}

std::string causeLine(const std::string& message)
{
    std::istringstream lines(message);
    std::string line;
    for (std::string next; std::getline(lines, next);) {
        const std::size_t words = next.find_first_not_of(' ');
        if (words != std::string::npos) {
            line += (line.empty() ? "" : " ") + next.substr(words);
        }
    }
    return lineCutTo(line, kMostCause);
}
