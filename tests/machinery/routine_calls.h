// The calls of the program's routines that the routines' tests make: each
// runs in the watch (calls.h), and what the routine itself does that no
// routine may (allocate through new, take input, write output, look at the
// environment, open a file) fails the test that made the call, beside how
// the call ended (failures.h). The test's own code in the call does none of
// these but allocate, which is counted apart: a test calls each routine
// through callCounted, which counts what the routine allocates.
#pragma once

#include "failures.h"
#include "watch.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The routine called, what it allocates itself, and where, counted for the
// call that it is made in.
void callCounted(const std::function<void()>& routine);

// What the body told the test, where the call returned: it runs in the
// watch, and where it does not return, the test fails at the line given,
// saying how it ended, and with what input, and has nothing. Where the
// routines that it called did what no routine may, the test fails there
// too, and goes on.
std::optional<std::string> toldByABody(const Subject& code, const std::function<void()>& body,
                                       const char* file, int line);

// The records that the body hands back, as toldByABody has them.
template <typename Record>
std::optional<std::vector<Record>>
toldBy(const Subject& code, const std::function<std::vector<Record>()>& body,
       const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    const std::optional<std::string> told = toldByABody(
        code, [&body] { tellTheTest(body()); }, file, line);
    if (!told) {
        return std::nullopt;
    }
    return recordsIn<Record>(*told);
}
