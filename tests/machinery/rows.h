// A table's rows, which name the tests of a table-driven test: each row's
// type derives from Row, whose name names its tests, and where GoogleTest
// would refuse a name, a name it takes, whose tests fail (RowNames,
// below).
#pragma once

#include "row.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>

// The name of a table's row, as its tests are named, or, where GoogleTest
// would refuse it, one that it takes, whose tests fail (misnamedRows). The
// file is the table's, where its rows stand.
std::string nameOfRow(const char* table, const std::string& name, std::size_t index,
                      const char* file = "");

// The listener that fails the tests of a misnamed row, each as it starts,
// at the row's line of its table's file, or else of the test's file.
std::unique_ptr<testing::TestEventListener> misnamedRows();

// The names of a table's rows, for INSTANTIATE_TEST_SUITE_P, given the
// table's name:
//
//   INSTANTIATE_TEST_SUITE_P(Ways, TheProgram, testing::ValuesIn(kWays), RowNames{"kWays"});
//
// A name must be a word of letters, digits and underscores, unlike every
// other row's of its table. Where it is not, GoogleTest would end the
// program as it sets up the tests; the row is named "MisnamedRow<n>Of<table>"
// instead, and each of its tests fails as it starts, at the row's line,
// naming the row and its table, and then runs as the others do.
//
// Where the rows stand in a file other than the tests', the file follows
// the table's name, in parentheses, since the macro takes the comma for one
// of its own: (RowNames{"kMaxToEndCases", kRoutinesCasesFile}).
struct RowNames {
    const char* table = "";
    const char* file = "";

    template <typename TableRow>
    std::string operator()(const testing::TestParamInfo<TableRow>& instance) const
    {
        return nameOfRow(table, instance.param.name, instance.index, file);
    }
};
