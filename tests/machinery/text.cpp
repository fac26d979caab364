/*
 * Splits, wraps, measures and cuts text by byte offsets, keeping no state between calls. Wrapping
 * builds on linesOf, while the column functions and lineCutTo rely on continuesACharacter to tell
 * where a character starts.
 */
#include "text.h"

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

std::string firstLineOf(const std::string& text) { return text.substr(0, text.find('\n')); }

std::string wrapped(const std::string& text, std::size_t width)
{
    std::string lines;
    for (const std::string& line : linesOf(text)) {
        // linesOf gives no empty line, so back() has a character to read.
        const std::size_t end = line.back() == '\n' ? line.size() - 1 : line.size();
        std::size_t from = 0;
        while (end - from > width) {
            // The space may stand just past the width: at width 5, "abcde fg" breaks at byte 5
            // into "abcde" and "fg".
            const std::size_t space = line.rfind(' ', from + width);
            if (space == std::string::npos || space <= from) {
                break;
            }
            lines.append(line, from, space - from).push_back('\n');
            from = space + 1;
        }
        lines += line.substr(from);
    }
    return lines;
}

bool continuesACharacter(const std::string& text, std::size_t place)
{
    // Continuation bytes have 10 as their top bits: of 0xC3 0xA9, the second gives 0x80 under the
    // mask, the first 0xC0.
    return place < text.size() && (static_cast<unsigned char>(text[place]) & 0xC0U) == 0x80U;
}

std::size_t columnsOf(const std::string& text)
{
    std::size_t columns = 0;
    for (std::size_t byte = 0; byte < text.size(); ++byte) {
        columns += continuesACharacter(text, byte) ? 0 : 1;
    }
    return columns;
}

std::size_t byteOfColumn(const std::string& text, std::size_t column)
{
    std::size_t byte = 0;
    for (std::size_t passed = 0; byte < text.size(); ++byte) {
        if (!continuesACharacter(text, byte)) {
            // Tested at a character's first byte: in "éa", column 1 is byte 2.
            if (passed == column) {
                break;
            }
            ++passed;
        }
    }
    return byte;
}

std::string lineCutTo(const std::string& line, std::size_t bytes)
{
    if (line.size() <= bytes) {
        return line;
    }
    const std::string more = "...";
    std::size_t end = bytes > more.size() ? bytes - more.size() : 0;
    // With bytes at 10, end starts at 7; if byte 7 continues a character begun at 6, the cut moves
    // to 6.
    for (int moved = 0; moved < kMostContinuing && end > 0 && continuesACharacter(line, end);
         ++moved) {
        --end;
    }
    return line.substr(0, end) + more;
}
