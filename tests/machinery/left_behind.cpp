#include "left_behind.h"

#include "descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

namespace {

// A small file of /proc, read whole; nothing where it cannot be opened, as
// when its process ended meanwhile, and as much as could be read where a
// read fails.
std::optional<std::string> procFile(const std::string& path)
{
    const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));  // NOLINT(*-vararg)
    if (file.get() < 0) {
        return std::nullopt;
    }
    return restOf(file.get());
}

// The names in a directory of /proc that are numbers: processes, or threads.
std::vector<std::string> numberedEntries(const char* directory)
{
    std::vector<std::string> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> entries(opendir(directory), &closedir);
    if (!entries) {
        return names;
    }
    while (const dirent* const entry = readdir(entries.get())) {
        const std::string name = entry->d_name;
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
            names.push_back(name);
        }
    }
    return names;
}

std::vector<pid_t> pidsIn(const std::string& text)
{
    std::vector<pid_t> pids;
    std::istringstream numbers(text);
    for (long pid = 0; numbers >> pid;) {
        pids.push_back(static_cast<pid_t>(pid));
    }
    return pids;
}

// The state of a process and its parent, the 3rd and 4th fields of its
// stat, which follow the command's name, in brackets that the name may hold
// itself; nothing where the process has gone.
struct Stat {
    std::string state;
    pid_t parent;
};

std::optional<Stat> statOf(const std::string& process)
{
    const std::optional<std::string> stat = procFile("/proc/" + process + "/stat");
    const std::size_t nameEnd = stat ? stat->rfind(')') : std::string::npos;
    if (nameEnd == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(stat->substr(nameEnd + 1));
    std::string state;
    long parent = 0;
    if (!(fields >> state >> parent)) {
        return std::nullopt;
    }
    return Stat{state, static_cast<pid_t>(parent)};
}

// A process's command line, its arguments joined by spaces; for a process
// that has none, a zombie say, its name in brackets, as ps shows it.
std::string commandOf(pid_t process)
{
    const std::string proc = "/proc/" + std::to_string(process);
    std::string command = procFile(proc + "/cmdline").value_or("");
    while (!command.empty() && command.back() == '\0') {
        command.pop_back();
    }
    std::replace(command.begin(), command.end(), '\0', ' ');
    if (!command.empty()) {
        return command;
    }
    const std::string stat = procFile(proc + "/stat").value_or("");
    const std::size_t open = stat.find('(');
    const std::size_t close = stat.rfind(')');
    return open < close && close != std::string::npos
               ? "[" + stat.substr(open + 1, close - open - 1) + "]"
               : "process " + std::to_string(process);
}

}  // namespace

void becomeSubreaper()
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        throw std::system_error(errno, std::generic_category(), "PR_SET_CHILD_SUBREAPER");
    }
}

std::vector<pid_t> childrenOfThisProcess()
{
    // Each thread's children, where the kernel lists them; a kernel built
    // without that list leaves only a look at every process's parent.
    std::vector<pid_t> children;
    bool listed = false;
    for (const std::string& thread : numberedEntries("/proc/self/task")) {
        if (const auto text = procFile("/proc/self/task/" + thread + "/children")) {
            listed = true;
            const std::vector<pid_t> pids = pidsIn(*text);
            children.insert(children.end(), pids.begin(), pids.end());
        }
    }
    if (!listed) {
        for (const std::string& process : numberedEntries("/proc")) {
            if (const auto stat = statOf(process); stat && stat->parent == getpid()) {
                children.push_back(static_cast<pid_t>(std::stol(process)));
            }
        }
    }
    return children;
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
        std::vector<pid_t> found = childrenOfThisProcess();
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
            const auto stat = statOf(std::to_string(child));
            const bool running = stat && stat->state != "Z" && stat->state != "X";
            ended.push_back({commandOf(child), running});
            kill(child, SIGKILL);
            waitedFor(child);
        }
    }
}
