// The reports in what the code wrote: of AddressSanitizer and
// LeakSanitizer, of UndefinedBehaviorSanitizer, of the standard library's
// assertions and of std::terminate, each begun by a line that
// startsAReport finds, cut down to their cause, and the cause that the
// first one names.
#pragma once

#include <cstddef>
#include <string>

// Whether a line begins a report: the one list of what does.
bool startsAReport(const std::string& line);

// Where the first line that begins a report starts; npos where none does.
std::size_t firstReportStart(const std::string& text);

// The reports cut down to their cause. Each keeps its lines of words (the
// error, where the access fell against its storage, where that was
// allocated, its SUMMARY: line), with the paths under the project made
// relative to it. Of each stack, it keeps the first frame, those in
// main.cpp, and of those in a test (tests/*_test.cpp, or the machinery's
// tests/machinery/watch_test.cpp) the first after a
// frame kept and the last, each as its number, its function and its
// place, without its address; each run of other frames between them is one
// line that counts them, and so is a run of one frame repeated, as in a
// recursion; the frames past the last one kept, GoogleTest's runner and
// the C library's start, are left out.
// The shadow bytes that follow an AddressSanitizer report are one line;
// its rules, and its notes that it has no more to say and that it aborts,
// are left out, and so are the addresses of the objects that LeakSanitizer
// lists.
// Text before the first report stays as it is.
std::string condensedReports(const std::string& text);

// The cause that the first report names, in one line: its error, such as
// "heap-buffer-overflow" or the assertion that failed, or the kind of
// UndefinedBehaviorSanitizer's runtime error, without its values, with the
// first frame in main.cpp or in a test, where its stacks hold one, such as
// "heap-buffer-overflow, main.cpp:85 in swapMaxToEnd(int*, int)"; a frame
// of a lambda is named with the routine that it is in, the frame after it
// ("main.cpp:59 in a lambda in swapMaxToEnd(std::vector<int>&)"). Empty
// where the text holds no report.
std::string causeOfTheFirstReport(const std::string& text);

// The sanitizer whose report the first one is, such as "AddressSanitizer"
// or "UndefinedBehaviorSanitizer"; empty where the first report is not a
// sanitizer's, or where the text holds none.
std::string sanitizerOfTheFirstReport(const std::string& text);

// A path under the project relative to it, as the README's commands run
// from there; any other as it is.
std::string relativeToTheProject(const std::string& path);

// The line above the stack that the sanitized program writes where a
// signal that no sanitizer reports kills it (killing_signals.cpp), which
// begins a report of its own: its cause is "killed by a signal".
constexpr const char* kKilledHere = "[the program was killed by a signal here:]";

// Whether a line is a frame of a stack, as a sanitizer prints it.
bool isAFrame(const std::string& line);
