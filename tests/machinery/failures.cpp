#include "failures.h"

#include "causes.h"
#include "shown.h"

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

// That a call did not end as is due, in the sentences below.
std::string notAsDue(Due due)
{
    switch (due) {
    case Due::kReturn:
        return " did not return, where a return is due";
    case Due::kExit0:
        return " did not end, where an exit with status 0 is due";
    case Due::kAsTheTestSays:
        break;
    }
    return " did not end";
}

// Where a sanitizer's report, which ends a process as it is made, is the
// first report that the call wrote to standard error: the words that say
// it ended the process.
std::string endedByASanitizer(const Call& call)
{
    const std::string sanitizer = sanitizerOfTheFirstReport(call.error);
    return sanitizer.empty() ? "" : sanitizer + "'s report, below, ended its process";
}

// How an exit of the call's process ended it, in the sentence below.
std::string howItExited(const Call& call, Due due)
{
    const std::string status = std::to_string(call.exitStatus);
    const std::string sanitizer = call.exitStatus != 0 ? endedByASanitizer(call) : "";
    if (due == Due::kReturn) {
        if (call.recordSpoiled && call.exitStatus == 0) {
            return "'s process ended with status 0";
        }
        return sanitizer.empty()
                   ? " ended its process without returning, where a return is "
                     "due: it exited with status " +
                         status
                   : notAsDue(due) + ": " + sanitizer + ", with exit status " + status;
    }
    if (call.exitStatus != 0) {
        return " exited with status " + status + (due == Due::kExit0 ? ", where 0 is due" : "") +
               (sanitizer.empty() ? "" : ": " + sanitizer);
    }
    return call.leftBehind.empty()
               ? " exited with status 0"
               : " exited with status 0, but left " + processesOf(call.leftBehind) +
                     ", which it started and did not wait for, and which the watch ended";
}

// How the call ended, in a sentence whose subject is who made it.
std::string describe(const Call& call, const std::string& who, Due due)
{
    const bool program = due != Due::kReturn;
    std::string said = who;
    switch (call.ending) {
    case Ending::kReturned:
        // A leak first: LeakSanitizer's report may have started a
        // symbolizer, which comes back to the test as a process left.
        if (call.toldByAnotherProcess) {
            said += " started another process, which ran the code on beside it";
        } else if (call.leaked) {
            said += " returned, but left storage allocated that nothing points to any more, "
                    "which LeakSanitizer reports below";
        } else {
            said += " returned, but left " + processesOf(call.leftBehind) +
                    ", which it did not wait for, and which the watch ended";
        }
        break;
    case Ending::kExited:
        said += howItExited(call, due);
        break;
    case Ending::kKilled:
        if (call.signal == SIGXFSZ) {
            said += " wrote " + std::to_string(kMostWritten) + " bytes to " + fullFile(call) +
                    ", as many as the watch lets through, and its process was stopped there: a "
                    "print in a loop, say, or a loop that never ends";
        } else if (const std::string sanitizer = endedByASanitizer(call);
                   call.signal == SIGABRT && !sanitizer.empty()) {
            said += notAsDue(due) + ": " + sanitizer + ", with " + signalName(call.signal);
        } else {
            said += notAsDue(due) + ": its process was killed by " + signalName(call.signal);
        }
        break;
    case Ending::kStopped:
        said +=
            " stopped its process, with " + signalName(call.signal) + ", and the watch ended it";
        break;
    case Ending::kTimedOut:
        said += std::string(program ? " did not end" : " did not return") + " within " +
                durationOf(call.limit);
        if (call.budget.count() > 0) {
            said += ", what was left of the " + durationOf(call.budget) +
                    " that the calls of this test program may take in all (" + call.spentBy + ")";
        }
        said += std::string(", and the watch ended it") +
                (sanitizerOfTheFirstReport(call.error).empty()
                     ? ""
                     : ", asking AddressSanitizer first for the stack, below, which names the "
                       "line where it was") +
                ". Because of it, the later calls of this test program are not made, rather "
                "than each wait out the same limit";
        if (!aHangsStackIsPrinted()) {
            said += ". In the build under the sanitizers, the sanitize preset's, the watch has "
                    "the stack of a call that timed out printed, which names the line where it "
                    "was";
        }
        break;
    case Ending::kFlooded:
        said += " wrote without end, more than the test keeps of what it is told, and the "
                "watch ended it";
        break;
    }
    said += ".";
    if (call.recordSpoiled) {
        said += " It also wrote into the memory where the watch keeps what it is told, which "
                "made no sense after: a store through a stray pointer, say";
        said += call.ending == Ending::kExited && call.exitStatus == 0
                    ? ", so whether it returned cannot be told."
                    : ".";
    }
    return said;
}

std::string whatHappenedTo(const Call& call, const Subject& code, Due due)
{
    std::string said = describe(call, code.name, due);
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

// The rule that a call broke, as a group of later failures names it: how
// it ended, without what varies from one call of a slip to the next (the
// budget's account, the status of a process that a sanitizer ended), and
// the cause that its process's report names, where one does.
// Where the code of a call that timed out was, as the stack that the
// watch asked for names it: ", at main.cpp:85 in f(int)"; or nothing.
std::string whereItWas(const Call& call)
{
    const std::size_t stack = call.error.rfind("AddressSanitizer: ABRT");
    const std::string where =
        stack == std::string::npos
            ? ""
            : causeOfTheFirstReport(call.error.substr(call.error.rfind('\n', stack) + 1));
    const std::string error = "ABRT, ";
    return where.compare(0, error.size(), error) == 0 ? ", at " + where.substr(error.size()) : "";
}

// The rule that a call broke whose process exited or was killed.
std::string ruleOfAnEnd(const Call& call, const std::string& who, bool program)
{
    const std::string report = causeOfTheFirstReport(call.error);
    const std::string notReturned = who + (program ? " did not end" : " did not return");
    const bool exited = call.ending == Ending::kExited;
    if (!endedByASanitizer(call).empty() &&
        (exited ? call.exitStatus != 0 : call.signal == SIGABRT)) {
        return notReturned + ": " + report;
    }
    if (exited) {
        return call.exitStatus == 0 && program
                   ? who + " exited with status 0, but left processes behind"
                   : (program ? who + " exited" : who + " ended its process without returning") +
                         ", with status " + std::to_string(call.exitStatus);
    }
    if (call.signal == SIGXFSZ) {
        return who + " wrote to " + fullFile(call) + " as much as the watch lets through";
    }
    // A report names the cause better than the signal that it raised.
    return notReturned + ": " +
           (report.empty() ? "its process was killed by " + signalName(call.signal) : report);
}

std::string ruleOf(const Call& call, const std::string& who, Due due)
{
    const std::string report = causeOfTheFirstReport(call.error);
    const auto withTheReport = [&report](const std::string& said) {
        return report.empty() ? said : said + ": " + report;
    };
    const bool program = due != Due::kReturn;
    const std::string notReturned = who + (program ? " did not end" : " did not return");
    std::string rule;
    switch (call.ending) {
    case Ending::kReturned:
        rule = call.toldByAnotherProcess ? who + " started another process, which ran the code on"
               : call.leaked ? withTheReport(who + " left storage allocated that nothing points to")
                             : who + " left processes behind, which the watch ended";
        break;
    case Ending::kExited:
    case Ending::kKilled:
        rule = ruleOfAnEnd(call, who, program);
        break;
    case Ending::kStopped:
        rule = who + " stopped its process, with " + signalName(call.signal);
        break;
    case Ending::kTimedOut:
        rule = notReturned + " within " +
               (call.budget.count() > 0 ? "what was left of its test program's budget"
                                        : durationOf(call.limit)) +
               whereItWas(call);
        break;
    case Ending::kFlooded:
        rule = who + " told the test more than it keeps";
        break;
    }
    return call.recordSpoiled ? rule + ", and wrote into the memory where the watch keeps what "
                                       "it is told"
                              : rule;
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
    const std::string message = wrapped(whatHappenedTo(call, code, due));
    noteTheCause(message, {ruleOf(call, code.name, due), firstLineOf(code.details)});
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
    return whatHappenedTo(call, program, Due::kAsTheTestSays);
}
