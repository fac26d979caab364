// A test's whole name, as --gtest_filter takes it: its suite's name, a dot
// and its own.
#pragma once

#include <gtest/gtest.h>

#include <string>

inline std::string fullNameOf(const testing::TestInfo& test)
{
    return std::string(test.test_suite_name()) + '.' + test.name();
}
