// What /proc tells of this machine's processes: a process's children, its
// threads, and each one's state and command, read as they stand, so that
// each may have changed, or gone, by the time it is used.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// The children of a process, zombies too, as the kernel lists them for each
// of its threads; where a kernel built without those lists leaves only a
// look at every process's parent, that.
std::vector<pid_t> childrenOf(pid_t process);

// The threads of a process, the main one first.
std::vector<pid_t> threadsOf(pid_t process);

// The state of a thread, or of a process, as ps shows it: 'R' where it
// runs, or is ready to, 'S' where it waits, 'Z' where it has ended and its
// parent has not waited for it; nothing where it has gone.
std::optional<char> stateOf(pid_t process, pid_t thread);
std::optional<char> stateOf(pid_t process);

// A process's command line, its arguments joined by spaces; for a process
// that has none, a zombie say, its name in brackets, as ps shows it.
std::string commandOf(pid_t process);
