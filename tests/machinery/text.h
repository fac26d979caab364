// Texts of lines as a failure shows them: no line wider than kMostLine,
// the width of the printout, each split into its lines one way, and each
// character of UTF-8 one column wide.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The widest line that a failure shows, in bytes: the 80 columns of a
// terminal as it opens, which the printout is made for, wherever it is
// shown. An excerpt fits its lines to it (excerpts.h).
constexpr std::size_t kMostLine = 80;

// The lines of a text, each with its line end, the last one without where
// the text has none; none for an empty text.
std::vector<std::string> linesOf(const std::string& text);

// The first line of a text, without its line end.
std::string firstLineOf(const std::string& text);

// The text with each line wider than kMostLine broken between its words,
// as the failures' own sentences are, so that none is wider than a
// terminal; a word wider than that stays whole.
std::string wrapped(const std::string& text, std::size_t width = kMostLine);

// Whether the byte at a place continues a character of UTF-8 begun before
// it; a character continues for at most kMostContinuing bytes past its
// first, so that a cut moves over no more, and bytes that are not UTF-8
// are cut anyway.
bool continuesACharacter(const std::string& text, std::size_t place);
constexpr int kMostContinuing = 3;

// The columns that a text of UTF-8 takes on a terminal, one a character,
// and the byte where a column starts, or the text's end.
std::size_t columnsOf(const std::string& text);
std::size_t byteOfColumn(const std::string& text, std::size_t column);

// A line of at most so many bytes: where it is longer, its start, cut
// between characters, and "..." for the rest.
std::string lineCutTo(const std::string& line, std::size_t bytes);
