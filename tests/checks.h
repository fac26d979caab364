// The words a test writes with, each made in machinery/, which includes
// nothing of tests/:
//
// - a table's row, by its name, and the names of a table's rows
//   (machinery/rows.h):
//
//     struct MaxToEndCase : Row { std::vector<int> array; ... };
//     INSTANTIATE_TEST_SUITE_P(Cases, SwapMaxToEnd, testing::ValuesIn(kMaxToEndCases),
//                              (RowNames{"kMaxToEndCases", kRoutinesCasesFile}));
//
// - a comparison or a condition in the test's own words first, whose
//   failure notes the rule that broke (machinery/causes.h):
//
//     EXPECT_PRED_FORMAT2(Same{"the exit status"}, status, 0);
//     EXPECT_PRED_FORMAT1(Holds{"the driver took bytes from standard input"}, !read);
//
// - what a failure shows of what the code wrote: excerptOf and
//   differenceOf (machinery/excerpts.h, machinery/differences.h);
//
// - and the tests' data, below.
#pragma once

#include "machinery/causes.h"
#include "machinery/differences.h"
#include "machinery/excerpts.h"
#include "machinery/reports.h"
#include "machinery/rows.h"
#include "machinery/text.h"

#include <fstream>
#include <iterator>
#include <string>

// The whole of a file of the tests' data, such as the output due.
inline std::string contentsOfFile(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}
