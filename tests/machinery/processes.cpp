#include "processes.h"

#include "descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <sstream>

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

// The state of a process, or a thread, and its parent, the 3rd and 4th
// fields of its stat, which follow the command's name, in brackets that the
// name may hold itself; nothing where it has gone.
struct Stat {
    std::string state;
    pid_t parent;
};

std::optional<Stat> statOf(const std::string& path)
{
    const std::optional<std::string> stat = procFile(path);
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

}  // namespace

std::vector<pid_t> childrenOf(pid_t process)
{
    // Each thread's children, where the kernel lists them; a kernel built
    // without that list leaves only a look at every process's parent.
    std::vector<pid_t> listedChildren;
    bool listed = false;
    const std::string tasks = "/proc/" + std::to_string(process) + "/task";
    for (const std::string& thread : numberedEntries(tasks.c_str())) {
        std::string children = tasks;
        if (const auto text = procFile(children.append("/").append(thread).append("/children"))) {
            listed = true;
            const std::vector<pid_t> pids = pidsIn(*text);
            listedChildren.insert(listedChildren.end(), pids.begin(), pids.end());
        }
    }
    if (!listed) {
        for (const std::string& entry : numberedEntries("/proc")) {
            if (const auto stat = statOf("/proc/" + entry + "/stat");
                stat && stat->parent == process) {
                listedChildren.push_back(static_cast<pid_t>(std::stol(entry)));
            }
        }
    }
    return listedChildren;
}

std::vector<pid_t> threadsOf(pid_t process)
{
    const std::vector<std::string> entries =
        numberedEntries(("/proc/" + std::to_string(process) + "/task").c_str());
    std::vector<pid_t> threads(entries.size());
    std::transform(entries.begin(), entries.end(), threads.begin(),
                   [](const std::string& thread) { return static_cast<pid_t>(std::stol(thread)); });
    // The main thread's number is the process's.
    std::stable_partition(threads.begin(), threads.end(),
                          [process](pid_t thread) { return thread == process; });
    return threads;
}

std::optional<char> stateOf(pid_t process, pid_t thread)
{
    const auto stat =
        statOf("/proc/" + std::to_string(process) + "/task/" + std::to_string(thread) + "/stat");
    return stat && !stat->state.empty() ? std::optional<char>(stat->state.front()) : std::nullopt;
}

std::optional<char> stateOf(pid_t process)
{
    const auto stat = statOf("/proc/" + std::to_string(process) + "/stat");
    return stat && !stat->state.empty() ? std::optional<char>(stat->state.front()) : std::nullopt;
}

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
