#include "reports.h"

#include "text.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <iterator>
#include <optional>
#include <vector>

namespace {

// The build names the sources by their whole paths, which a report shows
// relative to the project.
const std::string kProjectDirectory = std::string(SOURCE_DIRECTORY) + "/";

// What starts a report of AddressSanitizer or LeakSanitizer, of
// UndefinedBehaviorSanitizer, of the standard library's assertions, of
// std::terminate, and of the sanitized program where a signal killed it.
const char* const kReportStarts[] = {"==ERROR: ", " runtime error: ", ": Assertion '",
                                     "terminate called ", kKilledHere};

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
// access, " at pc 0x55 bp 0x7f sp 0x7f", or at the signal, " (pc 0x55 bp
// 0x7f sp 0x7f T0)", which name no place in the code.
std::string withoutRegisters(std::string line)
{
    if (line.find("==ERROR: ") == std::string::npos) {
        return line;
    }
    for (const char* const registers : {" at pc 0x", " (pc 0x"}) {
        if (const std::size_t start = line.find(registers); start != std::string::npos) {
            line.erase(start);
        }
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

std::string frameLine(const Frame& frame, int lastNumber)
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
        condensed += frameLine(stack[at], stack[last].number);
        at = last + 1;
    }
    return condensed;  // without the frames past the last one kept
}

// A line of a report that says nothing of its cause: the rule above it,
// and the sanitizer's notes that a signal came, that it has no more to say
// of it, and that it aborts.
bool isAMarker(const std::string& line)
{
    return (!line.empty() && line.find_first_not_of('=') == std::string::npos) ||
           contains(line, "Sanitizer:DEADLYSIGNAL") || contains(line, "==ABORTING") ||
           contains(line, "Sanitizer can not provide additional info.");
}

}  // namespace

bool startsAReport(const std::string& line)
{
    return std::any_of(std::begin(kReportStarts), std::end(kReportStarts),
                       [&line](const char* start) { return contains(line, start); });
}

std::size_t firstReportStart(const std::string& text)
{
    std::size_t start = 0;
    for (const std::string& line : linesOf(text)) {
        if (startsAReport(line)) {
            return start;
        }
        start += line.size();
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
    bool inShadowBytes = false;
    bool inObjectsLeaked = false;
    std::vector<Frame> stack;
    for (std::string line : linesOf(text.substr(start))) {
        const bool ended = line.back() == '\n';
        if (ended) {
            line.pop_back();
        }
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
    if (contains(first, kKilledHere)) {
        return "killed by a signal";
    }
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
    std::string cause;
    std::optional<Frame> lambda;  // the first frame, where it was a lambda's
    for (std::string line : linesOf(text)) {
        if (line.back() == '\n') {
            line.pop_back();
        }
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

std::string relativeToTheProject(const std::string& path)
{
    return path.compare(0, kProjectDirectory.size(), kProjectDirectory) == 0
               ? path.substr(kProjectDirectory.size())
               : path;
}

bool isAFrame(const std::string& line) { return frameIn(line).has_value(); }
