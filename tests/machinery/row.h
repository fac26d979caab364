// A row of a table, which each table's row type derives from, so that it is
// named after its first field, as the instances of a table-driven test are
// (RowNames, rows.h), and printed as that name wherever GoogleTest shows a
// test's parameter. Apart, so that a file of tables needs nothing more.
#pragma once

#include <ostream>
#include <string>

struct Row {
    std::string name;
};

inline std::ostream& operator<<(std::ostream& out, const Row& row) { return out << row.name; }
