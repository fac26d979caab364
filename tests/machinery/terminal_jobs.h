// A run of a command on a terminal as a shell runs one typed at it, and
// what it changed of the terminal's settings: what the end-to-end tests'
// Terminal way needs of a terminal.
#pragma once

#include <termios.h>

#include <functional>
#include <string>

// The command, run by the watched process, the leader of a session whose
// controlling terminal is its standard input, as a shell runs a command
// typed at it: in a process group of its own, in the terminal's
// foreground, which the leader waits for, and which dies with the leader.
// As the job ends, the leader takes the terminal back and ends as the job
// did. A job that a signal stopped is ended, and its leader stops itself,
// with SIGSTOP, since a stop signal of the terminal's does not stop a leader
// that no shell watches; it tells the test the job's own signal first.
[[noreturn]] void runAsAShellsJob(const std::function<void()>& command);

// The settings of a terminal that differ between two readings of them,
// each by its name, or by the field that holds it where it has none here.
std::string settingsThatDiffer(const termios& before, const termios& after);
