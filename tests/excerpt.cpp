#include "excerpt.h"

#include "sanitizer_report.h"

#include <algorithm>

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
    return shown;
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
