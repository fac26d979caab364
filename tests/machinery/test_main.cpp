// The unit tests' entry point, in place of the program's main, which the
// driver's tests call themselves. Run by itself, a test program prints as
// every GoogleTest program does; with --one_screen, as ctest runs it, it
// prints through the failure printer (printer.h). Either way it
// fails where a filter matches no test.
#include "accesses.h"
#include "calls.h"
#include "flags.h"
#include "harness.h"
#include "last_words.h"
#include "lost_before_the_tests.h"
#include "printer.h"
#include "rows.h"
#include "sanitizers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>

namespace {

// The sanitizers name the frames of a report from the program's debugging
// information, which each runtime reads the first time, a tenth of a second
// each time under GoogleTest. Read once here, it is there in every watched
// process that this one forks, each of which reports on its own.
void readTheDebuggingInformation()
{
    for (const SanitizerRuntime& runtime : sanitizerRuntimes()) {
        if (runtime.symbolizePc != nullptr) {
            char frame[256];
            runtime.symbolizePc(__builtin_return_address(0), "%F %L", frame, sizeof frame);
        }
    }
}

// Each run of the tests, as --gtest_repeat asks for more, is one of its
// own: a call that timed out in an earlier run is made again.
class EachRunAfresh : public testing::EmptyTestEventListener {
    void OnTestIterationStart(const testing::UnitTest& /*unit*/, int /*iteration*/) override
    {
        startCallsAfresh();
    }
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
    keepAccessesBeforeTheEntryPoint();
    noteTheEntryPoint();
    lookForStorageLostBeforeTheTests();
    const bool help = asksForHelp(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    if (help) {
        std::cout << "\nThis test program's own options, which ctest gives it:\n  " << kOneScreen
                  << "\n      Print the first failing test's failures whole, the later ones by\n"
                     "      the rules they broke, and a summary line.\n  "
                  << kRunLimitFlag << "\n      End the program, with a word, after "
                  << kRunLimit.count() << " s.\n";
        return 0;
    }
    // What GoogleTest leaves of the arguments is the program's name and
    // those it does not know.
    const bool oneScreen = flagGiven(argc, argv, kOneScreen);
    testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    testing::TestEventListeners& listeners = unit.listeners();
    // GoogleTest hands over its printer, and owns the one it is given.
    // NOLINTBEGIN(cppcoreguidelines-owning-memory)
    listeners.Append(new EachRunAfresh);
    listeners.Append(runningTestKeeper().release());
    if (oneScreen) {
        delete listeners.Release(listeners.default_result_printer());
        listeners.Append(failurePrinter(argv[0]).release());
    }
    // After the printers, which hear of a test's start before its failure.
    listeners.Append(misnamedRows().release());
    // NOLINTEND(cppcoreguidelines-owning-memory)
    readTheDebuggingInformation();
    const int status = RUN_ALL_TESTS();
    // A filter that matches nothing ran nothing of what was asked.
    if (!GTEST_FLAG_GET(list_tests) && unit.test_to_run_count() == 0) {
        std::cout << "No test matches the filter '" << GTEST_FLAG_GET(filter) << "'.\n";
        return 1;
    }
    return status;
}
