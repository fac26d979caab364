// The unit tests' entry point, in place of the program's main, which the
// driver's tests call themselves. A run prints what a reader of a failure
// needs and no more: each failure, then the name of each test that failed or
// was skipped; nothing of the tests that passed.
#include "harness.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>

namespace {

class FailurePrinter : public testing::EmptyTestEventListener {
    void OnTestPartResult(const testing::TestPartResult& result) override
    {
        if (result.skipped()) {
            std::cout << "Skipped: " << result.message() << '\n';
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
};

}  // namespace

// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
int __wrap_main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    // GoogleTest hands over its printer, and owns the one it is given.
    // NOLINTBEGIN(cppcoreguidelines-owning-memory)
    delete listeners.Release(listeners.default_result_printer());
    listeners.Append(new FailurePrinter);
    // NOLINTEND(cppcoreguidelines-owning-memory)
    return RUN_ALL_TESTS();
}
