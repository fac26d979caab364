// Runs a piece of the program's code in a child process of its own, under a
// time limit, and tells how that ended and what the code did with the
// process's standard streams, its environment and the files it opened. A
// crash, a failed assertion, an exit, a stop or a hang there ends the child
// alone, and what the code wrote to standard error on its way out, a
// sanitizer's report say, is kept for the test to show.
//
// What the watch does not see: files opened through freopen, openat64,
// creat64, __open_2, tmpfile or mkstemp, or through a raw syscall; the
// environment read through environ itself, /proc/self/environ or
// /proc/self/cmdline, or through newlocale or localtime; storage taken
// straight from malloc (allocation_count.h). Nor what the code leaves
// changed in its own process, which ends with the call: a thread left
// running, a standard stream closed, signals blocked or ignored, or
// std::cout's format changed.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// How long the code may take; every call that the tests make takes well
// under a tenth of that, under the sanitizers too.
constexpr std::chrono::milliseconds kTimeLimit{3000};

// How a watched call ended.
enum class Ending {
    kReturned,       // the code returned
    kExited,         // its process exited, with the status in WatchedCall::number
    kKilled,         // a signal ended its process: the signal's number
    kStopped,        // a signal stopped its process, which was then ended
    kTimedOut,       // it did not return within its limit, and was ended
    kFlooded,        // it told the test more than the watch keeps, and was ended
    kSpoiledReport,  // it wrote into the watch's report, which made no sense after
    kNotCalled,      // an earlier call in this test run timed out
};

struct WatchedCall {
    Ending ending = Ending::kNotCalled;
    int number = 0;  // the exit status or the signal, where the ending has one
    std::chrono::milliseconds limit = kTimeLimit;
    std::string told;                   // what the code told the test, through tellTheTest
    bool toldByAnotherProcess = false;  // a process that the code started told it too
    std::string output;      // what reached standard output, past any std::cout redirection
    std::string error;       // what reached standard error
    bool inputRead = false;  // whether anything was taken from standard input
    // The processes that the code started and did not wait for, each of which
    // the watch ended and waited for itself.
    std::size_t processesLeftBehind = 0;
    // Where LeakSanitizer runs and was asked to look for leaks: whether the
    // code, once it returned, had left storage that nothing points to.
    bool leaked = false;
    // Where the code returned: its looks at the environment (getenv,
    // secure_getenv, and a setlocale that takes its locale from it), and the
    // files it opened for writing (open, open64, openat, creat, fopen and
    // fopen64), the first of them by name.
    std::size_t environmentReads = 0;
    std::size_t filesOpenedForWriting = 0;
    std::string firstFileOpenedForWriting;
};

// In the child, standard input is a pipe that holds a few bytes and then
// ends, so that a read neither waits for a key nor goes unseen; standard
// output and standard error go to files of their own, of at most 1 MiB;
// every other descriptor of the test's process is closed. An exception that
// leaves the code ends the child as an uncaught exception ends a program.
// The child dies with the test's process. Every process that the code
// starts and does not wait for comes back to the watch, which ends it once
// the call is over, wherever it moved to: none outlives the call, unless
// the test's process itself is killed while the call runs.
WatchedCall watchCall(const std::function<void()>& code,
                      std::chrono::milliseconds limit = kTimeLimit);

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

// The code that a call ran, as a failure names it: the subject of the
// sentence that says how the call ended; and what else the failure shows
// of it, after that sentence.
struct Subject {
    std::string name;
    std::string details = {};
};

// Where the call did not return cleanly, ends the running test: it fails at
// the file and line given, by default those of the caller, with what the
// code did instead, then the subject's details, then what reached standard
// error; or, where an earlier call of this test run did not return in
// time, it is skipped. True where the call returned.
bool returned(const WatchedCall& call, const Subject& code, const char* file = __builtin_FILE(),
              int line = __builtin_LINE());

// A text that the code wrote, as a failure shows it: whole where it is
// short; otherwise its first lines and its last, with how many bytes
// between them were left out, and how many there were in all.
std::string excerptOf(const std::string& text);
