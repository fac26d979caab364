// What a failure shows of what the code wrote. First, the reports in it:
// of AddressSanitizer and LeakSanitizer, of UndefinedBehaviorSanitizer, of
// the standard library's assertions and of std::terminate, each begun by a
// line that startsAReport finds, cut down to their cause, and the cause
// that the first one names. Then the text as a failure shows it, its
// reports cut down: whole where that is short; otherwise its first lines
// (kFirst), the first lines of the first report, wherever it starts
// (kReport), and its last lines (kLast), with how many bytes were left out
// between them, and how many there were in all, once the reports were cut
// down; each line no wider than a terminal. It cuts between lines where it
// can, and between the characters of UTF-8 where the text is UTF-8; it
// never comes out empty for a text that is not. Last, where two texts
// differ, and the failures' own sentences wrapped to a terminal's width.
// Each part calls only the parts above it.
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
// The shadow bytes that follow an AddressSanitizer report are one line, and
// its rules and notes that it aborts are left out, and so are the addresses
// of the objects that LeakSanitizer lists.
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

// How much of a text one piece of an excerpt shows, in lines and at most in
// bytes. The start, which names what went wrong first, is given more, and
// a report, cut down to its cause already, more again.
struct Room {
    std::size_t lines;
    std::size_t bytes;
};

constexpr Room kFirst{20, 2000};
constexpr Room kReport{30, 3000};
constexpr Room kLast{3, 300};

// The widest line that a failure shows, in bytes: the 80 columns of a
// terminal as it opens, which the printout is made for, wherever it is
// shown. A longer line of an excerpt is broken between its words where it
// is no wider than two such lines, and otherwise cut in its middle, saying
// how many bytes it left out there.
constexpr std::size_t kMostLine = 80;

std::string excerptOf(const std::string& written);

// The first line of a text, without its line end.
std::string firstLineOf(const std::string& text);

// A path under the project relative to it, as the README's commands run
// from there; any other as it is.
std::string relativeToTheProject(const std::string& path);

// The text with each line wider than kMostLine broken between its words,
// as the failures' own sentences are, so that none is wider than a
// terminal; a word wider than that stays whole.
std::string wrapped(const std::string& text, std::size_t width = kMostLine);

// Where two texts of lines differ first: the number of that line and the
// column of its first byte that differs, then the line as found and as due,
// one above the other, with a mark under that byte, and then, where the
// texts hold other counts of lines, the counts. Each is shown quoted,
// with its line end, a tab and any other control character written as an
// escape (\n, \t, \x01), so that a space at its end, a missing line end
// or a carriage return can be seen; a line too wide for kMostLine is shown
// around the byte that differs. Empty where the texts are the same.
std::string differenceOf(const std::string& found, const std::string& due);

// A line of at most so many bytes: where it is longer, its start, cut
// between characters, and "..." for the rest.
std::string lineCutTo(const std::string& line, std::size_t bytes);
