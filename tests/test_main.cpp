// The unit tests' entry point, in place of the program's main, which the
// driver's tests call themselves. A run prints what a reader of a failure
// needs and no more: each failure, then the name of each test that failed or
// was skipped; nothing of the tests that passed. Run by hand, outside
// ctest, it ends with a line of what it ran.
#include "harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>

namespace {

// ctest runs one test a process, and says itself what the run came to; the
// build hands its tests the place of the hang mark (watched_call.cpp).
bool underCtest() { return std::getenv("WATCH_HANG_MARK") != nullptr; }

class FailurePrinter : public testing::EmptyTestEventListener {
    void OnTestPartResult(const testing::TestPartResult& result) override
    {
        if (result.skipped()) {
            // Tests skipped for one reason, one after another, give it once.
            if (result.message() != lastSkip_) {
                lastSkip_ = result.message();
                std::cout << "Skipped: " << lastSkip_ << '\n';
            }
        } else if (result.failed()) {
            // FAIL() puts GoogleTest's own word before the message, which
            // says what failed itself.
            std::string message = result.message();
            const std::string word = "Failed\n";
            if (message.compare(0, word.size(), word) == 0) {
                message.erase(0, word.size());
            }
            std::cout << (result.file_name() != nullptr ? result.file_name() : "unknown file")
                      << ':' << result.line_number() << ": Failure\n"
                      << message << '\n';
        }
    }

    void OnTestEnd(const testing::TestInfo& test) override
    {
        // ctest tells a skipped test from a passed one by this mark.
        const char* const mark = test.result()->Failed()    ? "[  FAILED  ] "
                                 : test.result()->Skipped() ? "[  SKIPPED ] "
                                                            : nullptr;
        if (mark != nullptr) {
            std::cout << mark << test.test_suite_name() << '.' << test.name() << '\n';
        }
        std::cout.flush();
    }

    void OnTestProgramEnd(const testing::UnitTest& unit) override
    {
        if (underCtest()) {
            return;
        }
        if (unit.test_to_run_count() == 0) {
            std::cout << "No test matches the filter '" << GTEST_FLAG_GET(filter) << "'.\n";
        } else {
            std::cout << unit.test_to_run_count()
                      << (unit.test_to_run_count() == 1 ? " test ran: " : " tests ran: ")
                      << unit.successful_test_count() << " passed, " << unit.failed_test_count()
                      << " failed, " << unit.skipped_test_count() << " skipped.\n";
        }
        std::cout.flush();
    }

    std::string lastSkip_;
};

}  // namespace

// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
int __wrap_main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    testing::TestEventListeners& listeners = unit.listeners();
    // GoogleTest hands over its printer, and owns the one it is given.
    // NOLINTBEGIN(cppcoreguidelines-owning-memory)
    delete listeners.Release(listeners.default_result_printer());
    listeners.Append(new FailurePrinter);
    // NOLINTEND(cppcoreguidelines-owning-memory)
    const int status = RUN_ALL_TESTS();
    // A filter that matches nothing ran nothing of what was asked.
    const bool listed = GTEST_FLAG_GET(list_tests);
    return status != 0 || (!listed && unit.test_to_run_count() == 0) ? 1 : 0;
}
