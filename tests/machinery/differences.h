// Where two texts differ, as a failure shows it.
#pragma once

#include <string>

// Where two texts of lines differ first: the number of that line and the
// column of its first byte that differs, then the line as found and as due,
// one above the other, with a mark under that byte, and then, where the
// texts hold other counts of lines, the counts. Each is shown quoted,
// with its line end, a tab and any other control character written as an
// escape (\n, \t, \x01), so that a space at its end, a missing line end
// or a carriage return can be seen; a line too wide for kMostLine is shown
// around the byte that differs. Empty where the texts are the same.
std::string differenceOf(const std::string& found, const std::string& due);
