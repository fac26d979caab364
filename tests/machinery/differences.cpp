/*
 * Finds the first line and byte where two texts part, then shows both lines escaped and cut to the
 * same stretch of columns, with a caret beneath. Escapes widen a line, so quotedLine records where
 * each byte lands on screen, and differenceOf places the window and the caret by those columns,
 * not by byte offsets.
 */
#include "differences.h"

#include "text.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

// A line as differenceOf shows it, in quotes, each byte that cannot be seen
// as an escape; and the column where each byte starts in what is shown.
struct Quoted {
    std::string text = "\"";
    std::vector<std::size_t> columnOf;  // of each byte of the line, and of its end
};

Quoted quotedLine(const std::string& line)
{
    Quoted quoted;
    for (const char byte : line) {
        // Taken before the byte is added, so an escape is pointed at by its backslash: in a line
        // of a, tab, b the columns are 1, 2 and 4, after the quote at 0.
        quoted.columnOf.push_back(columnsOf(quoted.text));
        // A plain char may be negative from 0x80 up, and would then pass for a control character
        // below.
        const auto code = static_cast<unsigned char>(byte);
        if (byte == '\n') {
            quoted.text += "\\n";
        } else if (byte == '\t') {
            quoted.text += "\\t";
        } else if (byte == '\r') {
            quoted.text += "\\r";
        } else if (byte == '\\' || byte == '"') {
            quoted.text += std::string("\\") + byte;
        } else if (code < 0x20 || code == 0x7f) {
            const char* const digits = "0123456789abcdef";
            quoted.text += std::string("\\x") + digits[code >> 4U] + digits[code & 0xfU];
        } else {
            quoted.text += byte;
        }
    }
    quoted.columnOf.push_back(columnsOf(quoted.text));
    quoted.text += '"';
    return quoted;
}

}  // namespace

std::string differenceOf(const std::string& found, const std::string& due)
{
    if (found == due) {
        return "";
    }
    const std::vector<std::string> foundLines = linesOf(found);
    const std::vector<std::string> dueLines = linesOf(due);
    std::size_t line = 0;
    while (line < foundLines.size() && line < dueLines.size() &&
           foundLines[line] == dueLines[line]) {
        ++line;
    }
    // Stands in for the line that the shorter text lacks; it is named because the references below
    // may bind to it.
    const std::string noLine;
    const std::string& foundLine = line < foundLines.size() ? foundLines[line] : noLine;
    const std::string& dueLine = line < dueLines.size() ? dueLines[line] : noLine;
    std::size_t byte = 0;
    while (byte < foundLine.size() && byte < dueLine.size() && foundLine[byte] == dueLine[byte]) {
        ++byte;
    }
    // From the start of the character that differs.
    while (byte > 0 && continuesACharacter(foundLine, byte)) {
        --byte;
    }
    const auto count = [](std::size_t lines) {
        return std::to_string(lines) + (lines == 1 ? " line" : " lines");
    };
    std::string said = "at line " + std::to_string(line + 1) + ", column " +
                       std::to_string(columnsOf(foundLine.substr(0, byte)) + 1) + ":\n";
    // Both lines shown from one column on, so that the byte that differs
    // falls within the width.
    const std::string foundLabel = "  found: ";
    const std::string dueLabel = "  due:   ";
    const Quoted quotedFound = quotedLine(foundLine);
    const Quoted quotedDue = quotedLine(dueLine);
    const std::size_t column = std::max(quotedFound.columnOf[std::min(byte, foundLine.size())],
                                        quotedDue.columnOf[std::min(byte, dueLine.size())]);
    const std::size_t width = kMostLine - foundLabel.size();
    const std::string more = "...";
    // Leaves 20 columns and a closing ellipsis after the differing byte. With a width of 70 and
    // column 100, from is 53 and the caret falls at 47 within the window.
    const std::size_t from =
        column + more.size() + 20 > width ? column + 20 + more.size() - width : 0;
    const auto window = [&](const Quoted& quoted, bool present) {
        if (!present) {
            return std::string("(no line: the text ends before it)");
        }
        std::string part = quoted.text.substr(byteOfColumn(quoted.text, from));
        if (from > 0) {
            // The ellipsis replaces as many columns as it takes up, so the text after it stays in
            // line with the caret.
            part = more + part.substr(byteOfColumn(part, more.size()));
        }
        if (columnsOf(part) > width) {
            part.replace(byteOfColumn(part, width - more.size()), std::string::npos, more);
        }
        return part;
    };
    said += foundLabel + window(quotedFound, line < foundLines.size()) + "\n";
    said += dueLabel + window(quotedDue, line < dueLines.size()) + "\n";
    // Both labels are equally wide, so one offset serves both lines.
    said += std::string(foundLabel.size() + column - from, ' ') + "^";
    if (foundLines.size() != dueLines.size()) {
        said += "\n  " + count(foundLines.size()) + " found, where " + count(dueLines.size()) +
                (dueLines.size() == 1 ? " is due" : " are due");
    }
    return said;
}
