#include "excerpt.h"

#include "sanitizer_report.h"

#include <algorithm>
#include <vector>

namespace {

// Whether the byte at a place continues a character of UTF-8 begun before
// it.
bool continuesACharacter(const std::string& text, std::size_t place)
{
    return place < text.size() && (static_cast<unsigned char>(text[place]) & 0xC0U) == 0x80U;
}

// A character of UTF-8 continues for at most 3 bytes past its first: a cut
// moves over no more, so that bytes that are not UTF-8 are cut anyway.
constexpr int kMostContinuing = 3;

// Where the lines that fit in the room from a start end.
std::size_t endOfLines(const std::string& text, std::size_t start, Room room)
{
    std::size_t end = start;
    for (std::size_t line = 0; line < room.lines && end < text.size(); ++line) {
        const std::size_t newline = text.find('\n', end);
        end = newline == std::string::npos ? text.size() : newline + 1;
    }
    end = std::min(end, start + room.bytes);
    for (int moved = 0; moved < kMostContinuing && end > start && continuesACharacter(text, end);
         ++moved) {
        --end;
    }
    return end;
}

// Where the last lines that fit in the room start.
std::size_t startOfLastLines(const std::string& text, Room room)
{
    std::size_t start = text.size();
    for (std::size_t line = 0; line < room.lines && start > 0; ++line) {
        const std::size_t newline = start < 2 ? std::string::npos : text.rfind('\n', start - 2);
        start = newline == std::string::npos ? 0 : newline + 1;
    }
    start = std::max(start, text.size() - std::min(text.size(), room.bytes));
    for (int moved = 0; moved < kMostContinuing && continuesACharacter(text, start); ++moved) {
        ++start;
    }
    return start;
}

// A line too wide to show, cut in its middle: its start, which says most,
// and a little of its end, and between them how many bytes were left out.
std::string middleCut(const std::string& line)
{
    const auto mark = [](std::size_t leftOut) {
        return " [... " + std::to_string(leftOut) + " bytes left out ...] ";
    };
    constexpr std::size_t kEnd = 15;
    // The count has no more digits than the line's size.
    std::size_t begin = kMostLine - kEnd - mark(line.size()).size();
    std::size_t end = line.size() - kEnd;
    for (int moved = 0; moved < kMostContinuing && continuesACharacter(line, begin); ++moved) {
        --begin;
    }
    for (int moved = 0; moved < kMostContinuing && continuesACharacter(line, end); ++moved) {
        ++end;
    }
    return line.substr(0, begin) + mark(end - begin) + line.substr(end);
}

// Each line of the text no wider than kMostLine.
std::string linesCutToFit(const std::string& text)
{
    std::string fitted;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t newline = text.find('\n', start);
        const std::size_t end = newline == std::string::npos ? text.size() : newline;
        const std::string line = text.substr(start, end - start);
        fitted += line.size() > kMostLine ? middleCut(line) : line;
        if (newline != std::string::npos) {
            fitted += '\n';
        }
        start = end + 1;
    }
    return fitted;
}

// A line as differenceOf shows it, in quotes, each byte that cannot be seen
// as an escape; and where each byte starts in what is shown.
struct Shown {
    std::string text = "\"";
    std::vector<std::size_t> columnOf;  // of each byte of the line, and of its end
};

Shown shownLine(const std::string& line)
{
    Shown shown;
    for (const char byte : line) {
        shown.columnOf.push_back(shown.text.size());
        const auto code = static_cast<unsigned char>(byte);
        if (byte == '\n') {
            shown.text += "\\n";
        } else if (byte == '\t') {
            shown.text += "\\t";
        } else if (byte == '\r') {
            shown.text += "\\r";
        } else if (byte == '\\' || byte == '"') {
            shown.text += std::string("\\") + byte;
        } else if (code < 0x20 || code == 0x7f) {
            const char* const digits = "0123456789abcdef";
            shown.text += std::string("\\x") + digits[code >> 4U] + digits[code & 0xfU];
        } else {
            shown.text += byte;
        }
    }
    shown.columnOf.push_back(shown.text.size());
    shown.text += '"';
    return shown;
}

// The lines of a text, each with its line end.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t newline = text.find('\n', start);
        const std::size_t end = newline == std::string::npos ? text.size() : newline + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

}  // namespace

std::string excerptOf(const std::string& written)
{
    const std::string text = condensedReports(written);
    // The start, which names what went wrong first, is given more room, and
    // so is a report that follows it.
    std::string shown;
    std::size_t shownUpTo = 0;
    const auto show = [&text, &shown, &shownUpTo](std::size_t begin, std::size_t end) {
        begin = std::max(begin, shownUpTo);
        if (end <= begin) {
            return;
        }
        if (begin > shownUpTo) {
            if (!shown.empty() && shown.back() != '\n') {
                shown += '\n';
            }
            shown += "[... " + std::to_string(begin - shownUpTo) + " of its " +
                     std::to_string(text.size()) + " bytes left out ...]\n";
        }
        shown.append(text, begin, end - begin);
        shownUpTo = end;
    };
    show(0, endOfLines(text, 0, kFirst));
    // A report that starts among the first lines goes on past them.
    const std::size_t report = firstReportStart(text);
    if (report != std::string::npos) {
        show(report, endOfLines(text, report, kReport));
    }
    show(startOfLastLines(text, kLast), text.size());
    return linesCutToFit(shown);
}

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
    const std::string noLine;
    const std::string& foundLine = line < foundLines.size() ? foundLines[line] : noLine;
    const std::string& dueLine = line < dueLines.size() ? dueLines[line] : noLine;
    std::size_t byte = 0;
    while (byte < foundLine.size() && byte < dueLine.size() && foundLine[byte] == dueLine[byte]) {
        ++byte;
    }
    const auto count = [](std::size_t lines) {
        return std::to_string(lines) + (lines == 1 ? " line" : " lines");
    };
    std::string said =
        "at line " + std::to_string(line + 1) + ", column " + std::to_string(byte + 1) + ":\n";
    // Both lines shown from one column on, so that the byte that differs
    // falls within the width.
    const std::string foundLabel = "  found: ";
    const std::string dueLabel = "  due:   ";
    const Shown shownFound = shownLine(foundLine);
    const Shown shownDue = shownLine(dueLine);
    const std::size_t column = std::max(shownFound.columnOf[std::min(byte, foundLine.size())],
                                        shownDue.columnOf[std::min(byte, dueLine.size())]);
    const std::size_t width = kMostLine - foundLabel.size();
    const std::string more = "...";
    const std::size_t from =
        column + more.size() + 20 > width ? column + 20 + more.size() - width : 0;
    const auto window = [&](const Shown& shown, bool present) {
        if (!present) {
            return std::string("(no line: the text ends before it)");
        }
        std::string part = shown.text.substr(std::min(from, shown.text.size()));
        if (from > 0) {
            part = more + part.substr(std::min(part.size(), more.size()));
        }
        if (part.size() > width) {
            part.replace(width - more.size(), std::string::npos, more);
        }
        return part;
    };
    said += foundLabel + window(shownFound, line < foundLines.size()) + "\n";
    said += dueLabel + window(shownDue, line < dueLines.size()) + "\n";
    said += std::string(foundLabel.size() + column - from, ' ') + "^";
    if (foundLines.size() != dueLines.size()) {
        said += "\n  " + count(foundLines.size()) + " found, where " + count(dueLines.size()) +
                " are due";
    }
    return said;
}

std::string wrapped(const std::string& text, std::size_t width)
{
    std::string lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t newline = text.find('\n', start);
        const std::size_t end = newline == std::string::npos ? text.size() : newline;
        std::size_t from = start;
        while (end - from > width) {
            const std::size_t space = text.rfind(' ', from + width);
            if (space == std::string::npos || space <= from) {
                break;
            }
            lines.append(text, from, space - from).push_back('\n');
            from = space + 1;
        }
        lines.append(text, from, end - from);
        if (newline != std::string::npos) {
            lines.push_back('\n');
        }
        start = end + 1;
    }
    return lines;
}

std::string lineCutTo(const std::string& line, std::size_t bytes)
{
    if (line.size() <= bytes) {
        return line;
    }
    const std::string more = "...";
    const Room room{1, bytes > more.size() ? bytes - more.size() : 0};
    return line.substr(0, endOfLines(line, 0, room)) + more;
}
