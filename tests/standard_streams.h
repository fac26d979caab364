// Watches the process's standard input, output and error while a test runs
// the program's code, so that the test can see whether that code read or
// wrote any of them, through C++ streams, C streams or the descriptors.
#pragma once

#include <string>

struct StandardStreamsSeen {
    std::string output;  // what reached standard output, past any std::cout redirection
    std::string error;   // what reached standard error
    bool inputRead;      // whether anything was taken from standard input
};

// While it watches, standard input is a pipe that holds a few bytes and then
// ends, so that a read neither waits for a key nor goes unseen; standard
// output and standard error go to files of their own. Nothing may be checked
// while it watches: a failure that GoogleTest writes would land in them.
class StandardStreamsWatch {
public:
    StandardStreamsWatch();
    ~StandardStreamsWatch();
    StandardStreamsWatch(const StandardStreamsWatch&) = delete;
    StandardStreamsWatch& operator=(const StandardStreamsWatch&) = delete;
    StandardStreamsWatch(StandardStreamsWatch&&) = delete;
    StandardStreamsWatch& operator=(StandardStreamsWatch&&) = delete;

    // Puts the streams back and tells what was done with them.
    [[nodiscard]] StandardStreamsSeen stop();

private:
    void restore();

    int savedInput_;
    int savedOutput_;
    int savedError_;
    int inputLeft_;  // the reading end of the pipe, to see what was not taken
    int outputFile_;
    int errorFile_;
    bool watching_ = true;
};
