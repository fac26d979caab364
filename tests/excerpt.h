// A text that the code wrote, as a failure shows it: whole where it is
// short; otherwise its first 20 lines, the first 20 lines of a report of
// the sanitizers, of the standard library's assertions or of
// std::terminate where one starts after them, and its last 3 lines, with
// how many bytes were left out between them, and how many there were in
// all. The first lines take at most 2,000 bytes each time, the last 300.
// It cuts between lines where it can, and between the characters of UTF-8
// always.
#pragma once

#include <string>

std::string excerptOf(const std::string& text);
