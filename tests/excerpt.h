// A text that the code wrote, as a failure shows it, its sanitizers'
// reports cut down to their cause (sanitizer_report.h): whole where that is
// short; otherwise its first lines (kFirst), the first lines of the first
// report, wherever it starts (kReport), and its last lines (kLast), with how
// many bytes were left out between them, and how many there were in all,
// once the reports were cut down. It cuts between lines where it can, and
// between the characters of UTF-8 where the text is UTF-8; it never comes
// out empty for a text that is not.
#pragma once

#include <cstddef>
#include <string>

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

// The widest line that a failure shows, in bytes: a terminal's 100
// columns. A longer line of an excerpt is cut in its middle, and says how
// many bytes it left out there.
constexpr std::size_t kMostLine = 100;

std::string excerptOf(const std::string& written);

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
