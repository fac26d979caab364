// A text that the code wrote, as a failure shows it, its sanitizers'
// reports cut down to their cause (sanitizer_report.h): whole where that is
// short; otherwise its first 20 lines, the first 30 lines of the first
// report of the sanitizers, of the standard library's assertions or of
// std::terminate, wherever it starts, and its last 3 lines, with
// how many bytes were left out between them, and how many there were in
// all, once the reports were cut down. The first lines take at most 2,000
// bytes, a report's 3,000, and the last 300. It cuts between lines where it can, and
// between the characters of UTF-8 where the text is UTF-8; it never comes
// out empty for a text that is not.
#pragma once

#include <string>

std::string excerptOf(const std::string& written);
