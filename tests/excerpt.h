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

std::string excerptOf(const std::string& written);

// A line of at most so many bytes: where it is longer, its start, cut
// between characters, and "..." for the rest.
std::string lineCutTo(const std::string& line, std::size_t bytes);
