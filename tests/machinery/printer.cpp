#include "printer.h"

#include "calls.h"
#include "causes.h"
#include "reports.h"
#include "test_names.h"
#include "text.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string kIndent(kIndentWidth, ' ');

class FailurePrinter : public testing::EmptyTestEventListener {
public:
    explicit FailurePrinter(std::string program) : program_(std::move(program)) {}

private:
    void OnTestStart(const testing::TestInfo& test) override
    {
        test_ = fullNameOf(test);
        broken_ = Broken{};
        broken_.test = test_;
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
            return;
        }
        if (!result.failed()) {
            return;
        }
        const std::string place =
            relativeToTheProject(result.file_name() != nullptr ? result.file_name()
                                                               : "unknown file") +
            ':' + std::to_string(result.line_number());
        // A failure that noted no cause, one of GoogleTest's own
        // assertions, is its whole message, shown as one line.
        const std::optional<Cause> noted = takeTheCause(message);
        const std::string rule = noted ? noted->rule : message;
        if (wholeTest_.empty() || wholeTest_ == test_) {
            wholeTest_ = test_;
            std::cout << place << ": Failure\n" << message << '\n';
        }
        if (std::find(broken_.rules.begin(), broken_.rules.end(), rule) == broken_.rules.end()) {
            broken_.rules.push_back(rule);
        }
        if (broken_.rules.size() == 1 && broken_.place.empty()) {
            broken_.shown = noted ? noted->shown : "";
            broken_.place = place;
        }
    }

    void OnTestEnd(const testing::TestInfo& test) override
    {
        if (test.result()->Failed()) {
            ++failed_;
            if (test_ == wholeTest_) {
                std::cout << "[  FAILED  ] " << test_ << '\n';
                first_ = broken_;
            } else {
                const auto group =
                    std::find_if(later_.begin(), later_.end(),
                                 [this](const Broken& met) { return met.rules == broken_.rules; });
                if (group == later_.end()) {
                    later_.push_back(broken_);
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
        for (const Broken& group : later_) {
            printGroup(group, group.tests > 1
                                  ? ", and " + std::to_string(group.tests - 1) +
                                        (group.tests == 2 ? " more test" : " more tests") +
                                        " that broke the same"
                                  : "");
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
        // The first failure again, last, where the screen ends, and the
        // command that shows it whole.
        if (!wholeTest_.empty()) {
            std::cout << "The first failure again, and the command that shows it whole:";
            printBroken(first_);
            std::cout << '\n'
                      << relativeToTheProject(program_) << " --gtest_filter='" << wholeTest_
                      << "'\n";
        }
        std::cout.flush();
    }

    // The failures of a test as the printout shows them: its name, then the
    // rules it broke, then what its first failure showed and where.
    struct Broken {
        std::string test;
        std::vector<std::string> rules;
        std::string shown;
        std::string place;
        int tests = 1;
    };

    static void printGroup(const Broken& broken, const std::string& more)
    {
        std::cout << "[  FAILED  ] " << broken.test << more << ':';
        printBroken(broken);
        std::cout << '\n';
    }

    static void printBroken(const Broken& broken)
    {
        for (const std::string& rule : broken.rules) {
            printIndented(causeLine(rule));
        }
        const bool shown = !broken.shown.empty() && broken.shown != broken.rules.front();
        // The place first, so that a cut to two rows leaves it.
        printIndented((broken.tests > 1 ? "the first, at " : "at ") + broken.place +
                      (shown ? ": " + broken.shown : ""));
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

    std::string program_;
    std::string test_;       // the running test
    std::string wholeTest_;  // the test whose failures are shown whole
    Broken broken_;          // by the running test
    Broken first_;           // by the test shown whole
    // The later failing tests, a group for each set of rules broken, named
    // by its first test.
    std::vector<Broken> later_;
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
    std::string line;
    for (std::string next : linesOf(message)) {
        if (next.back() == '\n') {
            next.pop_back();
        }
        const std::size_t words = next.find_first_not_of(' ');
        if (words != std::string::npos) {
            line += (line.empty() ? "" : " ") + next.substr(words);
        }
    }
    return lineCutTo(line, kMostCause);
}
