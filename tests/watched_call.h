// Runs a piece of the program's code in a child process of its own, under a
// time limit, and tells how that ended and what the code did with the
// process's standard streams, its environment and the files it opened. A
// crash, a failed assertion, an exit, a stop or a hang there ends the child
// alone, and what the code wrote to standard error on its way out, a
// sanitizer's report say, is kept for the test to show.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// How long the code may take; every call that the tests make takes well
// under a tenth of that, under the sanitizers too.
constexpr std::chrono::seconds kTimeLimit{3};

// How a watched call ended.
enum class Ending {
    kReturned,   // the code returned
    kExited,     // its process exited, with the status in WatchedCall::number
    kKilled,     // a signal ended its process: the signal's number
    kStopped,    // a signal stopped its process, which was then ended
    kTimedOut,   // it did not return within kTimeLimit, and was ended
    kFlooded,    // it told the test more than the watch keeps, and was ended
    kNotCalled,  // an earlier call in this test run timed out
};

struct WatchedCall {
    Ending ending = Ending::kNotCalled;
    int number = 0;                     // the exit status or the signal, where the ending has one
    std::string told;                   // what the code told the test, through tellTheTest
    bool toldByAnotherProcess = false;  // a process that the code started told it too
    std::string output;      // what reached standard output, past any std::cout redirection
    std::string error;       // what reached standard error
    bool inputRead = false;  // whether anything was taken from standard input
    bool leftProcessesRunning = false;  // whether the code left processes behind it
    // Where the code returned: its looks at the environment (getenv,
    // secure_getenv, and a setlocale that takes its locale from it), and the
    // files it opened for writing, the first of them by name.
    std::size_t environmentReads = 0;
    std::size_t filesOpenedForWriting = 0;
    std::string firstFileOpenedForWriting;
};

// In the child, standard input is a pipe that holds a few bytes and then
// ends, so that a read neither waits for a key nor goes unseen; standard
// output and standard error go to files of their own, of at most 1 MiB.
// An exception that leaves the code ends the child as an uncaught exception
// ends a program. No process that the code starts inherits anything of the
// watch's, and none outlives the call.
WatchedCall watchCall(const std::function<void()>& code);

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

// Where the call did not return, ends the running test there: it fails with
// who did what instead, and what reached standard error; or, where an
// earlier call of this test run did not return in time, it is skipped.
// True where the call returned.
bool returned(const WatchedCall& call, const std::string& who);
