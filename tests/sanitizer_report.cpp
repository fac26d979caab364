/*
 * Both functions go through a text line by line and judge each line by fixed words in it.
 * condensedReports() copies lines as they come until one begins a report; from then on it drops
 * the frames after a stack's first that name no wanted source, puts a count in place of each run
 * of them, and cuts the shadow bytes down to one line. sanitizerSummary() works on the whole text
 * by itself and needs no condensing first. Neither keeps anything between calls.
 */
#include "sanitizer_report.h"

#include <cctype>
#include <cstddef>
#include <sstream>

namespace {

// Where the frames that a report keeps are: the build names the sources
// by their whole paths.
const std::string kProgram = std::string(SOURCE_DIRECTORY) + "/main.cpp:";
const std::string kTests = std::string(SOURCE_DIRECTORY) + "/tests/";
const std::string kTestSource = "_test.cpp:";

bool starts(const std::string& line, const std::string& start)
{
    return line.compare(0, start.size(), start) == 0;
}

bool startsAReport(const std::string& line)
{
    return line.find("==ERROR: ") != std::string::npos ||
           line.find(" runtime error: ") != std::string::npos;
}

// A frame's number, such as 3 for "    #3 0x55d0 in f() file:line"; -1 for
// any other line.
int frameNumber(const std::string& line)
{
    const std::size_t hash = line.find_first_not_of(' ');
    if (hash == std::string::npos || line[hash] != '#' || hash + 1 >= line.size() ||
        std::isdigit(static_cast<unsigned char>(line[hash + 1])) == 0) {
        return -1;
    }
    return std::stoi(line.substr(hash + 1));
}

// A source right in tests/ passes, for with no further slash find() gives npos, which is larger
// than source. In tests/a/x_test.cpp:5 the slash after a comes before _test.cpp: and the frame is
// refused.
bool inTheProgramOrATest(const std::string& frame)
{
    if (frame.find(kProgram) != std::string::npos) {
        return true;
    }
    const std::size_t tests = frame.find(kTests);
    if (tests == std::string::npos) {
        return false;
    }
    const std::size_t source = frame.find(kTestSource, tests);
    return source != std::string::npos &&
           frame.find('/', tests + kTests.size()) > source;  // tests/x_test.cpp itself
}

}  // namespace

std::string condensedReports(const std::string& text)
{
    std::istringstream lines(text);
    std::string condensed;
    // Stays set to the end of the text once a report has begun; before that, a line that looks
    // like a frame is kept.
    bool inAReport = false;
    bool inShadowBytes = false;
    std::size_t framesLeftOut = 0;
    const auto sayFramesLeftOut = [&condensed, &framesLeftOut] {
        if (framesLeftOut > 0) {
            condensed += "    [... " + std::to_string(framesLeftOut) +
                         (framesLeftOut == 1 ? " frame" : " frames") +
                         " outside main.cpp and the tests left out ...]\n";
            framesLeftOut = 0;
        }
    };
    for (std::string line; std::getline(lines, line);) {
        const bool ended = !lines.eof();  // by a newline
        inAReport = inAReport || startsAReport(line);
        if (inShadowBytes) {
            // Up to and with the line that says the sanitizer aborts.
            inShadowBytes = line.find("==ABORTING") == std::string::npos;
            continue;
        }
        const int frame = inAReport ? frameNumber(line) : -1;
        if (frame > 0 && !inTheProgramOrATest(line)) {
            ++framesLeftOut;
            continue;
        }
        // The count must be written before the line that ends the run, so that it stands where the
        // frames stood. The call after the loop does this for frames that end the text.
        sayFramesLeftOut();
        if (inAReport && starts(line, "Shadow bytes around the buggy address:")) {
            inShadowBytes = true;
            condensed += "[... the shadow bytes around the address left out ...]\n";
            continue;
        }
        condensed += line;
        if (ended) {
            condensed += '\n';
        }
    }
    sayFramesLeftOut();
    return condensed;
}

std::string sanitizerSummary(const std::string& text)
{
    std::istringstream lines(text);
    std::string summary;
    for (std::string line; std::getline(lines, line);) {
        // Returns at once, even where a SUMMARY: line came earlier.
        if (line.find(" runtime error: ") != std::string::npos) {
            return line;
        }
        if (summary.empty() && starts(line, "SUMMARY: ")) {
            summary = line;
        }
    }
    return summary;
}
