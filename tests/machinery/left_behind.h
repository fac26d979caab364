// The processes that a watched call leaves behind: every process that the
// code starts and does not wait for comes back to the test's process, which
// is a subreaper, wherever it moved to, and is ended there once the call is
// over. Only the test's own children are looked at: those it had before the
// call are left alone.
#pragma once

#include <sys/types.h>

#include <ostream>
#include <string>
#include <vector>

// Makes this process the one that every orphan among its descendants comes
// back to. A forked child does not inherit the setting, so a watch that
// runs in a watched call asks for it again.
void becomeSubreaper();

// A process left behind: its command, as read just before it was ended,
// and whether it still ran then, or had ended already and only waited for
// its parent to wait for it.
struct LeftProcess {
    std::string command;
    bool running = true;

    bool operator==(const LeftProcess& other) const
    {
        return command == other.command && running == other.running;
    }
};

std::ostream& operator<<(std::ostream& out, const LeftProcess& process);

// Ends and waits for every child of this process that is not among those
// it had before, each by its own pid, until none is left.
std::vector<LeftProcess> endChildrenSince(const std::vector<pid_t>& before);
