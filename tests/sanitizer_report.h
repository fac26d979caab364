// The reports of AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer
// in what the code wrote, cut down to their cause: each report keeps its
// lines of words (the error, where the access fell against its storage,
// where that was allocated, its SUMMARY: line) and, of each stack, its
// first frame and those in main.cpp or in a test (tests/*_test.cpp). The
// frames of the C++ library, such as std::function's, of the watch, of
// GoogleTest and of the C library are each run of them one line that
// counts them, and the shadow bytes that follow an AddressSanitizer report
// one line. Text before the first report stays as it is.
#pragma once

#include <string>

std::string condensedReports(const std::string& text);

// The line of the first report that names its cause: UndefinedBehaviorSanitizer's
// "runtime error:" line, or else the SUMMARY: line of a report; empty where
// the text holds neither.
std::string sanitizerSummary(const std::string& text);
