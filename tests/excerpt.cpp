#include "excerpt.h"

#include <algorithm>

namespace {

constexpr std::size_t kFirstLines = 20;
constexpr std::size_t kFirstBytes = 2000;
constexpr std::size_t kLastLines = 3;
constexpr std::size_t kLastBytes = 300;

// What starts a report of AddressSanitizer or LeakSanitizer, of
// UndefinedBehaviorSanitizer, of the standard library's assertions, and of
// std::terminate.
const char* const kReportStarts[] = {"==ERROR: ", " runtime error: ", ": Assertion '",
                                     "terminate called "};

// Whether the byte at a place continues a character of UTF-8 begun before
// it.
bool continuesACharacter(const std::string& text, std::size_t at)
{
    return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0U) == 0x80U;
}

// Where up to the given lines from a start end, at most the given bytes
// past it.
std::size_t endOfLines(const std::string& text, std::size_t start, std::size_t lines,
                       std::size_t bytes)
{
    std::size_t end = start;
    for (std::size_t line = 0; line < lines && end < text.size(); ++line) {
        const std::size_t newline = text.find('\n', end);
        end = newline == std::string::npos ? text.size() : newline + 1;
    }
    end = std::min(end, start + bytes);
    while (end > start && continuesACharacter(text, end)) {
        --end;
    }
    return end;
}

// Where the last of the given lines start, at most the given bytes before
// the end.
std::size_t startOfLastLines(const std::string& text, std::size_t lines, std::size_t bytes)
{
    std::size_t start = text.size();
    for (std::size_t line = 0; line < lines && start > 0; ++line) {
        const std::size_t newline = start < 2 ? std::string::npos : text.rfind('\n', start - 2);
        start = newline == std::string::npos ? 0 : newline + 1;
    }
    start = std::max(start, text.size() - std::min(text.size(), bytes));
    while (continuesACharacter(text, start)) {
        ++start;
    }
    return start;
}

// The start of the first line, from a place on, that starts a report.
std::size_t reportStartFrom(const std::string& text, std::size_t from)
{
    std::size_t first = std::string::npos;
    for (const char* const start : kReportStarts) {
        first = std::min(first, text.find(start, from));
    }
    if (first == std::string::npos) {
        return first;
    }
    const std::size_t newline = text.rfind('\n', first);
    return std::max(from, newline == std::string::npos ? 0 : newline + 1);
}

}  // namespace

std::string excerptOf(const std::string& text)
{
    // The start, which names what went wrong first, is given more room, and
    // so is a report that follows it.
    std::string shown;
    std::size_t at = 0;
    const auto show = [&text, &shown, &at](std::size_t begin, std::size_t end) {
        begin = std::max(begin, at);
        if (end <= begin) {
            return;
        }
        if (begin > at) {
            if (!shown.empty() && shown.back() != '\n') {
                shown += '\n';
            }
            shown += "[... " + std::to_string(begin - at) + " of its " +
                     std::to_string(text.size()) + " bytes left out ...]\n";
        }
        shown.append(text, begin, end - begin);
        at = end;
    };
    const std::size_t headEnd = endOfLines(text, 0, kFirstLines, kFirstBytes);
    show(0, headEnd);
    const std::size_t report = reportStartFrom(text, headEnd);
    if (report != std::string::npos) {
        show(report, endOfLines(text, report, kFirstLines, kFirstBytes));
    }
    show(startOfLastLines(text, kLastLines, kLastBytes), text.size());
    return shown;
}
