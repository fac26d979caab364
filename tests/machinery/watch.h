// Runs a piece of the program's code in a child process of its own, under a
// time limit, and tells how that ended and what the code did with the
// process's standard streams, its environment and the files it opened. A
// crash, a failed assertion, an exit, a stop or a hang there ends the child
// alone, and what the code wrote to standard error on its way out, a
// sanitizer's report say, is kept for the test to show.
//
// What the watch does not see: what accesses.h lists of the environment
// and of files; storage taken straight from malloc (allocation_count.h);
// what the code leaves changed in its own process, which ends with the
// call: a thread left running, a standard stream closed, signals blocked or
// ignored, or std::cout's format changed; what the code starts, beyond the
// watched process itself, where the test's process is killed while the
// call runs; and a process that an orphan of the test's own, from before
// the call, starts during it, which comes back to the test's process like
// the code's own and is counted with them. LeakSanitizer, where it looks,
// looks at the whole of the watched process: storage that the test itself
// lost before the call, or that only another thread of the test's process
// held, is blamed on the call too. Under a tracer, strace -f say,
// LeakSanitizer cannot look at all, and says so on standard error, so that
// every call fails, blamed on the code. A watch that runs in a watched call
// opens /proc files of its own, which count as the code's files opened.
#pragma once

#include "accesses.h"
#include "left_behind.h"
#include "test_limits.h"

#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// How a watched call ended.
enum class Ending {
    kReturned,  // the code returned
    kExited,    // its process exited
    kKilled,    // a signal ended its process
    kStopped,   // a signal stopped its process, which was then ended
    kTimedOut,  // it did not return within its limit, and was ended
    kFlooded,   // it told the test more than the watch keeps, and was ended
};

// How a watched call came out: how it ended, and what the code did.
struct Outcome {
    Ending ending = Ending::kReturned;
    int exitStatus = 0;  // where its process exited
    int signal = 0;      // where a signal ended or stopped its process
    // Whether the code wrote into the memory where the watch keeps what it
    // is told, which made no sense after: what it told, and whether it
    // returned, are then lost, and the ending is what the wait for its
    // process saw.
    bool recordSpoiled = false;
    bool toldByAnotherProcess = false;  // a process that the code started told the test too
    // The bytes taken from the few that standard input holds, where it is
    // the watch's.
    std::size_t inputTaken = 0;
    // Where LeakSanitizer looks (leaksAreLookedFor): whether the code, once
    // it returned, had left storage that nothing points to.
    bool leaked = false;
    std::chrono::milliseconds limit = kTimeLimit;
    std::string told;    // what the code told the test, through tellTheTest
    std::string output;  // what reached standard output, past any std::cout redirection
    std::string error;   // what reached standard error
    // The processes that the code started and did not wait for, each of which
    // the watch ended, where it still ran, and waited for itself.
    std::vector<LeftProcess> leftBehind;
    Accesses accesses;  // where the code returned
    // Where the code was as a signal killed it that no sanitizer reports and
    // no handler of its own took, SIGTERM or SIGPIPE say.
    Place killedAt;
};

// What the child is given in place of the watch's own streams, each a
// descriptor of the test's, which the child gets as its own: a way of
// running the built program gives it a pipe, a terminal or a file as its
// caller would.
struct Streams {
    static constexpr int kTheWatchs = -1;
    static constexpr int kClosed = -2;

    int input = kTheWatchs;
    int output = kTheWatchs;
    int error = kTheWatchs;
    // Descriptors of the test's that the child gets past the standard
    // streams, each as the number given, as a caller's open files reach the
    // program it starts (./max_to_end 3>file 9>>log); the child has no other.
    struct PassedOn {
        int descriptor;
        int as;
    };
    std::vector<PassedOn> passedOn;
    // The other end of what output is, a pipe's or a terminal's, which the
    // watch reads while the call runs, as what reached standard output, so
    // that a long output never waits for its reader.
    int readWhileItRuns = kTheWatchs;
    // Whether the child starts a session of its own, whose controlling
    // terminal is its input, which must then be a terminal: /dev/tty is
    // that terminal.
    bool inputIsTheControllingTerminal = false;
};

// In the child, by default, standard input is a pipe that holds a few
// bytes and then ends, so that a read neither waits for a key nor goes
// unseen; standard output and standard error go to files of their own, of
// at most kMostWritten bytes, and so does what the watch reads of an
// output of the test's; every other descriptor of the test's process is
// closed (on a kernel without close_range, each one below the limit of open
// descriptors), but for what streams passes on. The child runs in a session
// of its own, whose controlling terminal is the one that streams gives it,
// or none, and dies with the test's process. Where a signal that ends a
// process and that no sanitizer reports, SIGTERM or SIGPIPE say, is at its
// default as the code starts, a handler of the watch's notes where the
// code was as it came (killedAt), and lets it end the process as it would. An
// exception that leaves the code ends the child as an uncaught exception
// ends a program. Every process that the code starts and does not wait for
// is ended once the call is over (left_behind.h). The tests make their
// calls through callWatched (calls.h), which makes none after a hang.
Outcome watchCall(const std::function<void()>& code, std::chrono::milliseconds limit = kTimeLimit,
                  const Streams& streams = {});

// For a signal handler of the test's process, which means to end the
// process: where a call is being watched, the watch ends it at once, as at
// a hang, with every process that the code left, and then raises the
// signal again, in this process, for the handler to go on with; true where
// it will. Safe in a signal handler.
bool endTheWatchedCallAndRaise(int signal) noexcept;

// Whether a call that times out prints its stack as it is ended: where
// AddressSanitizer is built in, the watch sends the call's process SIGABRT
// first, whose report, on standard error, names the line where the code
// was, and waits up to kStackLimit for it.
bool aHangsStackIsPrinted();

// For the watch's own tests of its limits, in a process of their own: the
// calls that time out from then on are ended at their limit, without their
// stack, so that the time they take is the limit's alone.
void endHangsWithoutTheirStack();

// Whether LeakSanitizer is built in and looks for leaks, whichever way its
// options are given: it is asked, in a process of its own, whether it
// finds storage lost there on purpose.
bool leaksAreLookedFor();

// Hands the test what the code saw, as it happens, so that what came
// before a crash is kept. Only the watched process itself is heard.
void tellTheTestBytes(const void* bytes, std::size_t size);

// Records of a plain type are told as they are and read back alike.
template <typename Record>
void tellTheTest(const Record& record)
{
    tellTheTestBytes(&record, sizeof record);
}

template <typename Record>
void tellTheTest(const std::vector<Record>& records)
{
    tellTheTestBytes(records.data(), records.size() * sizeof(Record));
}

template <typename Record>
std::vector<Record> recordsIn(const std::string& told)
{
    std::vector<Record> records(told.size() / sizeof(Record));
    if (!records.empty()) {
        std::memcpy(records.data(), told.data(), records.size() * sizeof(Record));
    }
    return records;
}
