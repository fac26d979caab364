// A test of what runs before the tests' entry point, in the test program's
// own process and outside every watched call: the initialisers of
// namespace-scope variables, main.cpp's among them. Only the files they
// open, and the storage they lose, can be told apart from what GoogleTest
// does there itself, which reads the environment and allocates; what they
// read, write or allocate is not seen, and a hang or a crash there is
// named by the program's last words (machinery/last_words.h).

#include "checks.h"
#include "machinery/accesses.h"
#include "machinery/calls.h"
#include "machinery/failures.h"
#include "machinery/lost_before_the_tests.h"
#include "machinery/places.h"
#include "machinery/watch.h"

#include <gtest/gtest.h>

namespace {

TEST(TheProgramsInitialisers, OpenNoFile)
{
    const Accesses& before = accessesBeforeTheEntryPoint();
    EXPECT_PRED_FORMAT2((Same{"the files opened for reading before the tests' entry point, by an "
                              "initialiser of main.cpp, say",
                              std::string("the first ") + before.firstFileOpenedForReading +
                                  atInTheProgram(before.firstFileOpenedForReadingAt)}),
                        before.filesOpenedForReading, 0U);
    EXPECT_PRED_FORMAT2((Same{"the files opened for writing before the tests' entry point, by an "
                              "initialiser of main.cpp, say",
                              std::string("the first ") + before.firstFileOpenedForWriting +
                                  atInTheProgram(before.firstFileOpenedForWritingAt)}),
                        before.filesOpenedForWriting, 0U);
}

// Once, here, and in no call: what was lost before the tests is ignored
// after.
TEST(TheProgramsInitialisers, LoseNoStorage)
{
    if (!leaksAreLookedFor()) {
        GTEST_SKIP() << "LeakSanitizer does not look for leaks here: it is not built in, or its "
                        "options turn leak detection off";
    }
    EXPECT_PRED_FORMAT1((Holds{"storage was lost before the tests' entry point, by an "
                               "initialiser of main.cpp, say, which LeakSanitizer reports:",
                               excerptOf(storageLostBeforeTheTests())}),
                        storageLostBeforeTheTests().empty());
}

}  // namespace
