// What a failure shows of a text that the code wrote: its reports cut down
// (reports.h); then the text whole where that is short; otherwise its first
// lines (kTheStart), the first lines of the first report, wherever it
// starts (kTheFirstReport), and its last lines (kTheEnd), with how many
// bytes were left out between them, and how many there were in all, once
// the reports were cut down; each line no wider than kMostLine (text.h),
// broken between its words where it is no wider than two such lines, and
// otherwise cut in its middle, saying how many bytes it left out there; a
// frame of a stack is cut all the same. It cuts between lines where it can,
// and between the characters of UTF-8 where the text is UTF-8; it never
// comes out empty for a text that is not.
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

constexpr Room kTheStart{20, 2000};
constexpr Room kTheFirstReport{30, 3000};
constexpr Room kTheEnd{3, 300};

std::string excerptOf(const std::string& written);
