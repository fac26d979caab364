/*
 * Turns the record of a watched call into a GoogleTest result. A clean return passes without a
 * message, and a call that was never made becomes a skip that names the earlier hang. For the
 * others, one sentence on how the call ended is built first, then the subject's details and an
 * excerpt of standard error are added, and the whole is recorded as a failure at the caller's
 * line. The helpers keep no state, so the text depends only on the call and the subject passed in.
 */
#include "reporting.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

namespace {

std::string durationOf(std::chrono::milliseconds limit)
{
    // Whole seconds read as seconds, the rest as milliseconds: 2000 gives "2 s", 1500 gives "1500
    // ms".
    return limit.count() % 1000 == 0 ? std::to_string(limit.count() / 1000) + " s"
                                     : std::to_string(limit.count()) + " ms";
}

std::string signalName(int signal)
{
    return "signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

// The stream that the code filled up to the watch's limit.
std::string fullStream(const WatchedCall& call)
{
    // Standard error is tested first so that both streams can be named when both are full.
    // Standard output is the fallback, named without a look at its size.
    if (call.error.size() >= kMostWritten) {
        return call.output.size() >= kMostWritten ? "standard output and standard error"
                                                  : "standard error";
    }
    return "standard output";
}

// How the call ended, in a sentence whose subject is who made it.
std::string describe(const WatchedCall& call, const std::string& who)
{
    std::string said = who;
    switch (call.ending) {
    case Ending::kReturned:
        // The order decides which trouble is told when a call has several. The last branch takes a
        // leak for granted, so a clean call must not get here.
        if (call.toldByAnotherProcess) {
            said += " started another process, which ran the code on beside it";
        } else if (call.processesLeftBehind > 0) {
            const std::size_t left = call.processesLeftBehind;
            said += " returned, but left " + std::to_string(left) +
                    (left == 1 ? " process" : " processes") +
                    " behind it, which it did not wait for, and which the watch ended";
        } else {
            said += " returned, but left storage allocated that nothing points to any more, "
                    "which LeakSanitizer reports below";
        }
        break;
    case Ending::kExited:
        // With a spoiled report, status 0 does not show whether the code returned, so the sentence
        // claims only the status, and the ending below says the rest.
        said += call.reportSpoiled && call.exitStatus == 0
                    ? "'s process ended with status 0"
                    : " ended its process without returning: it exited with status " +
                          std::to_string(call.exitStatus);
        break;
    case Ending::kKilled:
        // SIGXFSZ is what the system sends a process that writes past its file size limit, so it
        // is told as too much output.
        said += call.signal == SIGXFSZ
                    ? " wrote " + std::to_string(kMostWritten) + " bytes to " + fullStream(call) +
                          ", as many as the watch lets through, and its process was stopped "
                          "there: a print in a loop, say, or a loop that never ends"
                    : " did not return: its process was killed by " + signalName(call.signal);
        break;
    case Ending::kStopped:
        said +=
            " stopped its process, with " + signalName(call.signal) + ", and the watch ended it";
        break;
    case Ending::kTimedOut:
        said += " did not return within " + durationOf(call.limit) +
                ", and the watch ended it. Because of it, the later calls of this test program "
                "are not made, rather than each wait out the same limit";
        break;
    case Ending::kFlooded:
        said += " wrote without end, more than the test keeps of what it is told, and the "
                "watch ended it";
        break;
    case Ending::kNotCalled:
        break;
    }
    // The cases leave their sentence open, and this closes it.
    said += ".";
    if (call.reportSpoiled) {
        said += " It also wrote into the memory where the watch keeps what it is told, which "
                "made no sense after: a store through a stray pointer, say";
        said += call.ending == Ending::kExited && call.exitStatus == 0
                    ? ", so whether it returned cannot be told."
                    : ".";
    }
    return said;
}

// GoogleTest's fatal failures and skips return from the function that
// makes them, which must return nothing.
void failAt(const char* file, int line, const std::string& message)
{
    GTEST_FAIL_AT(file, line) << message;
}

void skipBecause(const std::string& reason) { GTEST_SKIP() << reason; }

}  // namespace

bool returned(const WatchedCall& call, const Subject& code, const char* file, int line)
{
    // A condition added here needs its own branch under kReturned in describe, or it would be
    // reported as a leak.
    const bool clean = call.ending == Ending::kReturned && call.processesLeftBehind == 0 &&
                       !call.toldByAnotherProcess && !call.leaked;
    if (clean) {
        return true;
    }
    if (call.ending == Ending::kNotCalled) {
        skipBecause(kNotCalled + call.earlierHang.test +
                    ", earlier in this test program, made a call that did not return within " +
                    durationOf(call.earlierHang.limit));
        return false;
    }
    std::string said = describe(call, code.name);
    if (!code.details.empty()) {
        said += "\n" + code.details;
    }
    if (!call.error.empty()) {
        said += "\nIt wrote to standard error:\n" + excerptOf(call.error);
    }
    // The details or the excerpt may end in a newline; one is dropped. The text is never empty
    // here, since describe ends it with a full stop at least.
    if (said.back() == '\n') {
        said.pop_back();
    }
    failAt(file, line, said);
    return false;
}
