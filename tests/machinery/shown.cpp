#include "shown.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <iterator>
#include <optional>
#include <sstream>
#include <vector>

namespace {

// The build names the sources by their whole paths, which a report shows
// relative to the project.
const std::string kProjectDirectory = std::string(SOURCE_DIRECTORY) + "/";

// What starts a report of AddressSanitizer or LeakSanitizer, of
// UndefinedBehaviorSanitizer, of the standard library's assertions, and of
// std::terminate.
const char* const kReportStarts[] = {"==ERROR: ", " runtime error: ", ": Assertion '",
                                     "terminate called "};

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

bool starts(const std::string& line, const std::string& start)
{
    return line.compare(0, start.size(), start) == 0;
}

// The line with each path under the project made relative to it.
std::string relative(std::string line)
{
    for (std::size_t at = 0; (at = line.find(kProjectDirectory, at)) != std::string::npos;) {
        line.erase(at, kProjectDirectory.size());
    }
    return line;
}

// An error line of AddressSanitizer's without the registers at the
// access, " at pc 0x55 bp 0x7f sp 0x7f", which name no place in the code.
std::string withoutRegisters(std::string line)
{
    const std::size_t registers = line.find(" at pc 0x");
    if (line.find("==ERROR: ") != std::string::npos && registers != std::string::npos) {
        line.erase(registers);
    }
    return line;
}

// A frame of a stack, as a sanitizer prints it, "    #3 0x55d0 in f(int)
// /path/main.cpp:85", or as condensedReports shows it, "    #3 f(int)
// main.cpp:85": its number, function and place, the place relative.
struct Frame {
    int number;
    std::string function;
    std::string place;
};

std::optional<Frame> frameIn(const std::string& line)
{
    const std::size_t hash = line.find_first_not_of(' ');
    if (hash == std::string::npos || line[hash] != '#' || hash + 1 >= line.size() ||
        std::isdigit(static_cast<unsigned char>(line[hash + 1])) == 0) {
        return std::nullopt;
    }
    std::size_t end = 0;
    const int number = std::stoi(line.substr(hash + 1), &end);
    std::string rest = line.substr(hash + 1 + end);
    rest.erase(0, rest.find_first_not_of(' '));
    if (starts(rest, "0x")) {
        const std::size_t inFunction = rest.find(" in ");
        const std::size_t space = rest.find(' ');
        rest.erase(0, inFunction != std::string::npos && inFunction == space ? inFunction + 4
                                                                             : space + 1);
        rest.erase(0, rest.find_first_not_of(' '));
    }
    const std::size_t lastSpace = rest.rfind(' ');
    Frame frame{number, "", relative(rest)};
    if (lastSpace != std::string::npos) {
        frame.function = rest.substr(0, lastSpace);
        frame.place = relative(rest.substr(lastSpace + 1));
    }
    return frame;
}

bool inTheProgram(const Frame& frame) { return starts(frame.place, "main.cpp:"); }

// In a test program's own file, tests/x_test.cpp, or the machinery's
// tests/machinery/watch_test.cpp, not in another file of the machinery.
bool inATest(const Frame& frame)
{
    const std::size_t source = frame.place.find("_test.cpp:");
    return starts(frame.place, "tests/") && source != std::string::npos &&
           frame.place.find('/', frame.place.rfind('/', source) + 1) > source;
}

std::string shown(const Frame& frame, int lastNumber)
{
    std::string said = "    #" + std::to_string(frame.number);
    if (lastNumber > frame.number) {
        said += "-#" + std::to_string(lastNumber);
    }
    said += " " + (frame.function.empty() ? frame.place : frame.function + " " + frame.place);
    if (lastNumber > frame.number) {
        said += ", the same frame " + std::to_string(lastNumber - frame.number + 1) + " times";
    }
    return said + "\n";
}

// A stack, cut down as condensedReports says.
std::string condensedStack(const std::vector<Frame>& stack)
{
    std::size_t lastTest = stack.size();
    for (std::size_t at = 0; at < stack.size(); ++at) {
        lastTest = inATest(stack[at]) ? at : lastTest;
    }
    std::vector<bool> kept(stack.size(), false);
    bool testKeptSince = false;  // since the last frame kept outside the tests
    for (std::size_t at = 0; at < stack.size(); ++at) {
        if (at == 0 || inTheProgram(stack[at])) {
            kept[at] = true;
            testKeptSince = false;
        } else if (inATest(stack[at])) {
            kept[at] = !testKeptSince || at == lastTest;
            testKeptSince = true;
        }
    }
    std::string condensed;
    std::size_t leftOut = 0;
    const auto sayLeftOut = [&condensed, &leftOut] {
        if (leftOut > 0) {
            condensed += "    [... " + std::to_string(leftOut) +
                         (leftOut == 1 ? " frame" : " frames") + " left out ...]\n";
            leftOut = 0;
        }
    };
    for (std::size_t at = 0; at < stack.size();) {
        if (!kept[at]) {
            ++leftOut;
            ++at;
            continue;
        }
        sayLeftOut();
        std::size_t last = at;
        while (last + 1 < stack.size() && kept[last + 1] &&
               stack[last + 1].function == stack[at].function &&
               stack[last + 1].place == stack[at].place) {
            ++last;
        }
        condensed += shown(stack[at], stack[last].number);
        at = last + 1;
    }
    return condensed;  // without the frames past the last one kept
}

// A line of a report that says nothing of its cause: the rule above it,
// and the sanitizer's notes that a signal came and that it aborts.
bool isAMarker(const std::string& line)
{
    return (!line.empty() && line.find_first_not_of('=') == std::string::npos) ||
           contains(line, "Sanitizer:DEADLYSIGNAL") || contains(line, "==ABORTING");
}

}  // namespace

bool startsAReport(const std::string& line)
{
    return std::any_of(std::begin(kReportStarts), std::end(kReportStarts),
                       [&line](const char* start) { return contains(line, start); });
}

std::size_t firstReportStart(const std::string& text)
{
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t newline = text.find('\n', start);
        const std::size_t end = newline == std::string::npos ? text.size() : newline + 1;
        if (startsAReport(text.substr(start, end - start))) {
            return start;
        }
        start = end;
    }
    return std::string::npos;
}

std::string condensedReports(const std::string& text)
{
    const std::size_t start = firstReportStart(text);
    if (start == std::string::npos) {
        return text;
    }
    // The markers just before the report's first line are the report's.
    std::size_t kept = start;
    while (kept > 0) {
        const std::size_t previous = kept < 2 ? 0 : text.rfind('\n', kept - 2) + 1;
        if (!isAMarker(text.substr(previous, kept - 1 - previous))) {
            break;
        }
        kept = previous;
    }
    std::string condensed = text.substr(0, kept);
    std::istringstream lines(text.substr(start));
    bool inShadowBytes = false;
    bool inObjectsLeaked = false;
    std::vector<Frame> stack;
    for (std::string line; std::getline(lines, line);) {
        const bool ended = !lines.eof();  // by a newline
        if (inShadowBytes) {
            // Up to and with the line that says the sanitizer aborts.
            inShadowBytes = !contains(line, "==ABORTING");
            continue;
        }
        // The addresses of the objects that LeakSanitizer found name no
        // place in the code.
        if (line == "Objects leaked above:" || (inObjectsLeaked && starts(line, "0x"))) {
            inObjectsLeaked = true;
            continue;
        }
        inObjectsLeaked = false;
        if (const std::optional<Frame> frame = frameIn(line)) {
            stack.push_back(*frame);
            continue;
        }
        condensed += condensedStack(stack);
        stack.clear();
        if (starts(line, "Shadow bytes around the buggy address:")) {
            inShadowBytes = true;
            condensed += "[... the shadow bytes around the address left out ...]\n";
        } else if (!isAMarker(line)) {
            condensed += withoutRegisters(relative(line)) + (ended ? "\n" : "");
        }
    }
    return condensed + condensedStack(stack);
}

namespace {

bool isALambda(const Frame& frame)
{
    return frame.function == "operator()" || contains(frame.function, "lambda");
}

// The error that a report's first line names, as causeOfTheFirstReport
// gives it.
std::string errorOf(const std::string& first)
{
    std::string line = relative(first);
    const std::size_t assertion = line.find(": Assertion '");
    const std::size_t error = line.find("==ERROR: ");
    const std::size_t sanitizer = line.find("Sanitizer: ", error);
    const std::size_t runtime = line.find("runtime error: ");
    if (assertion != std::string::npos) {
        std::string cause = line.substr(assertion + 2);
        if (cause.back() == '.') {
            cause.pop_back();
        }
        return cause;
    }
    if (error != std::string::npos && sanitizer != std::string::npos) {
        std::string cause = line.substr(sanitizer + 11);
        return cause.substr(0, cause.find(" on "));
    }
    if (runtime != std::string::npos) {
        // Its kind, without the values, which differ from call to call.
        const std::string cause = line.substr(runtime);
        return cause.substr(0, cause.find(": ", 15));
    }
    return line;
}

}  // namespace

std::string causeOfTheFirstReport(const std::string& text)
{
    std::istringstream lines(text);
    std::string cause;
    std::optional<Frame> lambda;  // the first frame, where it was a lambda's
    for (std::string line; std::getline(lines, line);) {
        if (cause.empty()) {
            if (startsAReport(line)) {
                cause = errorOf(line);
            }
            continue;
        }
        const std::optional<Frame> frame = frameIn(line);
        if (!frame || !(inTheProgram(*frame) || inATest(*frame))) {
            if (lambda && !frame) {
                break;  // the stack ended
            }
            continue;
        }
        // A lambda is named with the routine that it is in, the next frame.
        if (lambda) {
            return cause + ", " + lambda->place + " in a lambda in " +
                   (isALambda(*frame) ? "a lambda" : frame->function);
        }
        if (!isALambda(*frame)) {
            return cause + ", " + frame->place + " in " + frame->function;
        }
        lambda = frame;
    }
    return lambda ? cause + ", " + lambda->place + " in a lambda" : cause;
}

std::string sanitizerOfTheFirstReport(const std::string& text)
{
    const std::size_t start = firstReportStart(text);
    if (start == std::string::npos) {
        return "";
    }
    const std::string line = text.substr(start, text.find('\n', start) - start);
    if (contains(line, " runtime error: ")) {
        return "UndefinedBehaviorSanitizer";
    }
    const std::size_t error = line.find("==ERROR: ");
    const std::size_t name = error + 9;
    const std::size_t colon = line.find("Sanitizer:", name);
    return error == std::string::npos || colon == std::string::npos
               ? ""
               : line.substr(name, colon + 9 - name);
}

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

// A line too wide to show: one of no more than two lines' width broken
// between its words, whole, since a cut there would save a row at most and
// hide what the line names in its middle; a longer one cut in its middle:
// its start, which says most, and a little of its end, and between them
// how many bytes were left out, many more than the mark takes.
std::string lineFitted(const std::string& line)
{
    // A frame of a stack, whose start names its function and whose end
    // its place, is cut all the same.
    if (line.size() <= 2 * kMostLine && !frameIn(line)) {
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
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t newline = text.find('\n', start);
        const std::size_t end = newline == std::string::npos ? text.size() : newline;
        const std::string line = text.substr(start, end - start);
        fitted += line.size() > kMostLine ? lineFitted(line) : line;
        if (newline != std::string::npos) {
            fitted += '\n';
        }
        start = end + 1;
    }
    return fitted;
}

// The columns that a text of UTF-8 takes on a terminal, one a character.
std::size_t columnsOf(const std::string& text)
{
    std::size_t columns = 0;
    for (std::size_t byte = 0; byte < text.size(); ++byte) {
        columns += continuesACharacter(text, byte) ? 0 : 1;
    }
    return columns;
}

// The byte of a text of UTF-8 where a column starts, or its end.
std::size_t byteOfColumn(const std::string& text, std::size_t column)
{
    std::size_t byte = 0;
    for (std::size_t passed = 0; byte < text.size(); ++byte) {
        if (!continuesACharacter(text, byte)) {
            if (passed == column) {
                break;
            }
            ++passed;
        }
    }
    return byte;
}

// A line as differenceOf shows it, in quotes, each byte that cannot be seen
// as an escape; and the column where each byte starts in what is shown.
struct Shown {
    std::string text = "\"";
    std::vector<std::size_t> columnOf;  // of each byte of the line, and of its end
};

Shown shownLine(const std::string& line)
{
    Shown shown;
    for (const char byte : line) {
        shown.columnOf.push_back(columnsOf(shown.text));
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
    shown.columnOf.push_back(columnsOf(shown.text));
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
        std::string part = shown.text.substr(byteOfColumn(shown.text, from));
        if (from > 0) {
            part = more + part.substr(byteOfColumn(part, more.size()));
        }
        if (columnsOf(part) > width) {
            part.replace(byteOfColumn(part, width - more.size()), std::string::npos, more);
        }
        return part;
    };
    said += foundLabel + window(shownFound, line < foundLines.size()) + "\n";
    said += dueLabel + window(shownDue, line < dueLines.size()) + "\n";
    said += std::string(foundLabel.size() + column - from, ' ') + "^";
    if (foundLines.size() != dueLines.size()) {
        said += "\n  " + count(foundLines.size()) + " found, where " + count(dueLines.size()) +
                (dueLines.size() == 1 ? " is due" : " are due");
    }
    return said;
}

std::string firstLineOf(const std::string& text) { return text.substr(0, text.find('\n')); }

std::string relativeToTheProject(const std::string& path)
{
    return path.compare(0, kProjectDirectory.size(), kProjectDirectory) == 0
               ? path.substr(kProjectDirectory.size())
               : path;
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
