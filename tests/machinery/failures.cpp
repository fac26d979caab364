#include "failures.h"

#include "causes.h"
#include "excerpts.h"
#include "places.h"
#include "reports.h"
#include "text.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string signalName(int signal)
{
    return "signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

// The file that the code filled up to the watch's limit: one of the two
// streams, or else a file of its own.
std::string fullFile(const Call& call)
{
    const bool output = call.output.size() >= kMostWritten;
    const bool error = call.error.size() >= kMostWritten;
    if (output && error) {
        return "standard output and standard error";
    }
    if (output || error) {
        return output ? "standard output" : "standard error";
    }
    return "a file of its own";
}

// How a call is due to end.
enum class Due {
    kReturn,  // its code returns
    kExit0,   // the program that its code runs in its place exits with status 0
    // As the test's own words, which come before the sentence, say.
    kAsTheTestSays,
};

// The processes left behind, by their commands: those that still ran, and
// those that had ended, without their parent's wait for them.
std::string processesOf(const std::vector<LeftProcess>& processes)
{
    const auto some = [&processes](bool running, const std::string& how) {
        std::string commands;
        std::size_t count = 0;
        for (const LeftProcess& process : processes) {
            if (process.running == running) {
                commands += (count++ == 0 ? "" : ", ") + process.command;
            }
        }
        return count == 0 ? std::string()
                          : std::to_string(count) + (count == 1 ? " process " : " processes ") +
                                how + " (" + commands + ")";
    };
    const std::string running = some(true, "running");
    const std::string ended = some(false, "that had ended, never waited for");
    return running.empty() ? ended : ended.empty() ? running : running + " and " + ended;
}

// The first line of the stack that the watch asks for at a hang, as
// AddressSanitizer heads it; its SUMMARY line names it too.
const char* const kAHangsStack = "ERROR: AddressSanitizer: ABRT";

// Where the code of a call that timed out was, as the stack that the
// watch asked for names it: ", at main.cpp:85 in f(int)"; or nothing.
std::string whereItWas(const Call& call)
{
    const std::size_t stack = call.error.rfind(kAHangsStack);
    const std::string where =
        stack == std::string::npos
            ? ""
            : causeOfTheFirstReport(call.error.substr(call.error.rfind('\n', stack) + 1));
    const std::string error = "ABRT, ";
    return where.compare(0, error.size(), error) == 0 ? ", at " + where.substr(error.size()) : "";
}

// How a call ended, in the words of its failure's sentence, whose subject
// is who made the call: the rule that it broke, which every call of one
// slip shares, so that their failures make one group, and the rest of the
// sentence, which may differ from one call to the next (the budget's
// account, the status of a process that a sanitizer ended, the processes
// left), and which the group leaves out. Every way that a call can end
// has its words here, and nowhere else.
struct Words {
    std::string rule;
    std::string rest;
    // What else the code did, in a sentence of its own, and that
    // sentence's rest.
    std::string also = {};
    std::string alsoRest = {};

    // The rule that a group of failures shows, what else it did too.
    [[nodiscard]] std::string broken() const
    {
        return also.empty() ? rule : rule + "; it also " + also;
    }
    [[nodiscard]] std::string sentence(const std::string& who) const
    {
        return who + " " + rule + rest + "." +
               (also.empty() ? "" : " It also " + also + alsoRest + ".");
    }
};

Words wordsOfAnExit(const Call& call, Due due)
{
    const std::string status = std::to_string(call.exitStatus);
    const std::string sanitizer = sanitizerOfTheFirstReport(call.error);
    if (call.exitStatus != 0 && !sanitizer.empty()) {
        return {std::string(due == Due::kReturn ? "did not return" : "did not end") + ": " +
                    causeOfTheFirstReport(call.error),
                ". " + sanitizer + "'s report, below, ended its process, with exit status " +
                    status};
    }
    if (due == Due::kReturn && call.recordSpoiled && call.exitStatus == 0) {
        return {"ended its process with status 0", ""};
    }
    if (due == Due::kReturn) {
        return {"ended its process without returning, with status " + status,
                ", where a return is due"};
    }
    if (call.exitStatus != 0) {
        return {"exited with status " + status, due == Due::kExit0 ? ", where 0 is due" : ""};
    }
    if (!call.leftBehind.empty()) {
        return {"exited with status 0, but left processes behind",
                ": " + processesOf(call.leftBehind) +
                    ", which it started and did not wait for, and which the watch ended"};
    }
    return {"exited with status 0", ""};
}

Words wordsOfAKill(const Call& call, Due due)
{
    const std::string notReturned = due == Due::kReturn ? "did not return" : "did not end";
    const std::string report = causeOfTheFirstReport(call.error);
    const std::string sanitizer = sanitizerOfTheFirstReport(call.error);
    if (call.signal == SIGXFSZ) {
        return {"wrote to " + fullFile(call) + " as much as the watch lets through",
                ", " + std::to_string(kMostWritten) +
                    " bytes, and its process was stopped there: a print in a loop, say, or a "
                    "loop that never ends"};
    }
    if (call.signal == SIGABRT && !sanitizer.empty()) {
        return {notReturned + ": " + report, ". " + sanitizer +
                                                 "'s report, below, ended its process, with " +
                                                 signalName(call.signal)};
    }
    // A report names the cause better than the signal that it raised.
    if (!report.empty()) {
        return {notReturned + ": " + report,
                ". Its process was killed by " + signalName(call.signal)};
    }
    // Where it was, as the watch noted it in the code's process; the
    // sanitized program writes it as a report of its own, above.
    return {notReturned + ": its process was killed by " + signalName(call.signal) +
                atInTheProgram(call.killedAt),
            ""};
}

Words wordsOfATimeOut(const Call& call, Due due)
{
    const bool budget = call.budget.count() > 0;
    const std::string where = whereItWas(call);
    Words words{
        std::string(due == Due::kReturn ? "did not return" : "did not end") + " within " +
            (budget ? "what was left of its test program's budget" : durationOf(call.limit)) +
            where,
        ""};
    if (budget) {
        words.rest += ", " + durationOf(call.limit) + " of the " + durationOf(call.budget) +
                      " that the calls of this test program may take in all (" + call.spentBy + ")";
    }
    words.rest += ", and the watch ended it";
    if (aHangsStackIsPrinted()) {
        const bool stack = call.error.find(kAHangsStack) != std::string::npos;
        words.rest += !stack ? ", asking AddressSanitizer first for the stack, with SIGABRT, "
                               "which did not come: the code blocks that signal, or handles "
                               "it, say"
                      : where.empty()
                          ? ", asking AddressSanitizer first for the stack, below, in which no "
                            "frame is of the program or of a test"
                          : ", asking AddressSanitizer first for the stack, below, which names "
                            "where it was";
    }
    words.rest += ". Because of it, the later calls of this test program are not made, rather "
                  "than each wait out the same limit";
    if (!aHangsStackIsPrinted()) {
        words.rest += ". In the build under the sanitizers, the sanitize preset's, the watch has "
                      "the stack of a call that timed out printed, which names the line where it "
                      "was";
    }
    return words;
}

Words wordsOf(const Call& call, Due due)
{
    Words words;
    switch (call.ending) {
    case Ending::kReturned:
        // A leak first: LeakSanitizer's report may have started a
        // symbolizer, which comes back to the test as a process left.
        if (call.toldByAnotherProcess) {
            words = {"started another process, which ran the code on beside it", ""};
        } else if (call.leaked) {
            const std::string report = causeOfTheFirstReport(call.error);
            words = {"returned, but left storage allocated that nothing points to any more" +
                         (report.empty() ? "" : ": " + report),
                     ". LeakSanitizer reports it below"};
        } else {
            words = {"returned, but left processes behind",
                     ": " + processesOf(call.leftBehind) +
                         ", which it did not wait for, and which the watch ended"};
        }
        break;
    case Ending::kExited:
        words = wordsOfAnExit(call, due);
        break;
    case Ending::kKilled:
        words = wordsOfAKill(call, due);
        break;
    case Ending::kStopped:
        words = {"stopped its process, with " + signalName(call.signal),
                 ", and the watch ended it"};
        break;
    case Ending::kTimedOut:
        words = wordsOfATimeOut(call, due);
        break;
    case Ending::kFlooded:
        words = {"told the test more than it keeps",
                 ": it wrote without end, and the watch ended it"};
        break;
    }
    if (call.recordSpoiled) {
        words.also = "wrote into the memory where the watch keeps what it is told";
        words.alsoRest = ", which made no sense after: a store through a stray pointer, say";
        if (call.ending == Ending::kExited && call.exitStatus == 0) {
            words.alsoRest += ", so whether it returned cannot be told";
        }
    }
    return words;
}

// The sentence that says how the call ended, then the subject's details,
// then what reached standard output and standard error, as excerpts.
std::string whatHappenedTo(const Call& call, const Subject& code, const Words& words)
{
    std::string said = words.sentence(code.name);
    if (!code.details.empty()) {
        said += "\n" + code.details;
    }
    if (!call.output.empty()) {
        said += "\nIt wrote to standard output:\n" + excerptOf(call.output);
    }
    if (!call.error.empty()) {
        said += "\nIt wrote to standard error:\n" + excerptOf(call.error);
    }
    if (said.back() == '\n') {
        said.pop_back();
    }
    return said;
}

// GoogleTest's fatal failures and skips return from the function that
// makes them, which must return nothing.
void failAt(const char* file, int line, const std::string& message)
{
    GTEST_FAIL_AT(file, line) << message;
}

void skipAt(const char* file, int line, const std::string& reason)
{
    GTEST_MESSAGE_AT_(file, line, reason.c_str(), testing::TestPartResult::kSkip);
}

std::string whyNotCalled(const Hang& hang)
{
    return kNotCalled + hang.test + ", earlier in this test program, " +
           (hang.budget.count() > 0
                ? "spent the last of the " + durationOf(hang.budget) +
                      " that its calls may take in all"
                : "made a call that did not return within " + durationOf(hang.limit));
}

bool endedAsDue(const Call& call, const Subject& code, Due due, const char* file, int line)
{
    if (!call.made) {
        skipAt(file, line, whyNotCalled(call.earlierHang));
        return false;
    }
    const bool asDue =
        due == Due::kReturn
            ? call.ending == Ending::kReturned && !call.toldByAnotherProcess && !call.leaked
            : call.ending == Ending::kExited && call.exitStatus == 0 && !call.recordSpoiled;
    if (asDue && call.leftBehind.empty()) {
        return true;
    }
    const Words words = wordsOf(call, due);
    const std::string message = wrapped(whatHappenedTo(call, code, words));
    noteTheCause(message, {words.broken(), shownOf(code)});
    failAt(file, line, message);
    return false;
}

}  // namespace

bool returned(const Call& call, const Subject& code, const char* file, int line)
{
    return endedAsDue(call, code, Due::kReturn, file, line);
}

bool exitedWithStatus0(const Call& call, const Subject& program, const char* file, int line)
{
    return endedAsDue(call, program, Due::kExit0, file, line);
}

std::string whatHappened(const Call& call, const Subject& program)
{
    return whatHappenedTo(call, program, wordsOf(call, Due::kAsTheTestSays));
}

std::string shownOf(const Subject& code)
{
    const std::string details = firstLineOf(code.details);
    return details.empty() ? code.name : code.name + ", " + details;
}
