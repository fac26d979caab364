#include "excerpts.h"

#include "reports.h"
#include "text.h"

#include <algorithm>

namespace {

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

// A line too wide to show: one of no more than two lines' width broken
// between its words, whole, since a cut there would save a row at most and
// hide what the line names in its middle; a longer one cut in its middle:
// its start, which says most, and a little of its end, and between them
// how many bytes were left out, many more than the mark takes.
std::string lineFitted(const std::string& line)
{
    // A frame of a stack, whose start names its function and whose end
    // its place, is cut all the same.
    if (line.size() <= 2 * kMostLine && !isAFrame(line)) {
        return wrapped(line);
    }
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
    for (const std::string& line : linesOf(text)) {
        const bool ended = line.back() == '\n';
        const std::string words = ended ? line.substr(0, line.size() - 1) : line;
        fitted += words.size() > kMostLine ? lineFitted(words) : words;
        fitted += ended ? "\n" : "";
    }
    return fitted;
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
    show(0, endOfLines(text, 0, kTheStart));
    // A report that starts among the first lines goes on past them.
    const std::size_t report = firstReportStart(text);
    if (report != std::string::npos) {
        show(report, endOfLines(text, report, kTheFirstReport));
    }
    show(startOfLastLines(text, kTheEnd), text.size());
    return linesCutToFit(shown);
}
