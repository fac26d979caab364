// Runs a piece of the program's code in a child process of its own and
// tells how that ended, and what the code did with the process's standard
// streams and environment. A crash, a failed assertion or an exit there ends
// the child alone, and what the code wrote to standard error on its way out,
// a sanitizer's report say, is kept for the test to show.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

struct WatchedCall {
    bool returned = false;   // whether the code returned, rather than end its process
    int status = 0;          // how its process ended, as waitpid tells it
    std::string report;      // what the code wrote to its report descriptor
    std::string output;      // what reached standard output, past any std::cout redirection
    std::string error;       // what reached standard error
    bool inputRead = false;  // whether anything was taken from standard input
    std::size_t environmentReads = 0;  // calls of getenv, where the code returned
};

// In the child, standard input is a pipe that holds a few bytes and then
// ends, so that a read neither waits for a key nor goes unseen; standard
// output and standard error go to files of their own. The code is handed a
// descriptor on which to report what the test is to see of its run, as it
// happens, so that what came before a crash is kept. An exception that
// leaves the code ends the child as an uncaught exception ends a program.
WatchedCall watchCall(const std::function<void(int report)>& code);

// The failure of a call that did not return, in the words of the test: who
// crashed or ended the process, and how, then what the code wrote to
// standard error.
std::string notReturned(const WatchedCall& call, const std::string& who);

// Reports use records of a plain type: written as they are, read back alike.
template <typename Record>
void report(int descriptor, const Record& record)
{
    if (write(descriptor, &record, sizeof record) != static_cast<ssize_t>(sizeof record)) {
        _exit(125);  // the test cannot see this run; it fails as not returned
    }
}

template <typename Record>
std::vector<Record> recordsIn(const std::string& report)
{
    std::vector<Record> records(report.size() / sizeof(Record));
    std::memcpy(records.data(), report.data(), records.size() * sizeof(Record));
    return records;
}
