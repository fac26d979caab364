#include "left_behind.h"

#include "descriptors.h"
#include "processes.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string>
#include <system_error>

void becomeSubreaper()
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        throw std::system_error(errno, std::generic_category(), "PR_SET_CHILD_SUBREAPER");
    }
}

std::ostream& operator<<(std::ostream& out, const LeftProcess& process)
{
    return out << process.command << (process.running ? "" : ", which had ended");
}

std::vector<LeftProcess> endChildrenSince(const std::vector<pid_t>& before)
{
    // Each one ended may leave children of its own, which then come back
    // here: the look goes on until it finds none that it has not met.
    std::vector<pid_t> met = before;
    std::vector<LeftProcess> ended;
    for (;;) {
        std::vector<pid_t> found = childrenOf(getpid());
        found.erase(std::remove_if(found.begin(), found.end(),
                                   [&met](pid_t child) {
                                       return std::find(met.begin(), met.end(), child) != met.end();
                                   }),
                    found.end());
        if (found.empty()) {
            return ended;
        }
        for (const pid_t child : found) {
            met.push_back(child);
            // A zombie, or one that is being ended, has ended.
            const std::optional<char> state = stateOf(child);
            const bool running = state && *state != 'Z' && *state != 'X';
            ended.push_back({commandOf(child), running});
            kill(child, SIGKILL);
            waitedFor(child);
        }
    }
}
