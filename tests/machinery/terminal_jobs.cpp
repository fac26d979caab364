/*
 * Runs a command in a forked child with a process group of its own, while the parent waits and
 * then ends the way the child did; apart from that, it puts the differences between two termios
 * readings into words. Parent and child both move the child into its group and hand that group the
 * terminal, and theJob carries the child's pid to a signal handler. The comparison works on the
 * two structures alone.
 */
#include "terminal_jobs.h"

#include "watch.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <numeric>
#include <utility>

namespace {

// Hands the terminal, the run's standard input, to a process group, as a
// shell does to the job in its foreground: a process outside that group
// that asks would be stopped, but for the blocked SIGTTOU.
void giveTheTerminalTo(pid_t group)
{
    sigset_t stop;
    sigset_t before;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTTOU);
    sigprocmask(SIG_BLOCK, &stop, &before);
    tcsetpgrp(STDIN_FILENO, group);
    // The mask goes back to what it was, so a caller that had SIGTTOU blocked still has it
    // blocked.
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
volatile std::sig_atomic_t theJob = 0;

}  // namespace

void runAsAShellsJob(const std::function<void()>& command)
{
    const pid_t leader = getpid();
    const pid_t job = fork();
    if (job == 0) {
        // Parent and child both make this call and the next, since either may run first after the
        // fork: the group exists and holds the terminal before the command starts or the leader
        // waits.
        setpgid(0, 0);
        giveTheTerminalTo(getpid());
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // NOLINT(cppcoreguidelines-pro-type-vararg)
        // The death signal covers a parent that dies after prctl; one that died earlier shows here
        // as a changed parent pid.
        if (getppid() != leader) {
            std::_Exit(127);
        }
        command();
        std::_Exit(127);
    }
    if (job < 0) {
        std::_Exit(127);
    }
    setpgid(job, job);
    giveTheTerminalTo(job);
    // The watch asks for a hang's stack with SIGABRT: the job's, not the
    // leader's, which only waits.
    theJob = job;
    // Set after the fork, so that the job does not inherit it, and after theJob, since kill with
    // pid 0 would signal the leader's own group.
    std::signal(SIGABRT, [](int /*signal*/) { kill(static_cast<pid_t>(theJob), SIGABRT); });
    int status = 0;
    while (waitpid(job, &status, WUNTRACED) < 0 && errno == EINTR) {
    }
    giveTheTerminalTo(getpgrp());
    if (WIFSTOPPED(status)) {
        tellTheTest(WSTOPSIG(status));
        kill(job, SIGKILL);
        waitpid(job, nullptr, 0);
        // If the leader is continued later, status still holds the stop, so it passes the next
        // test and exits with 127.
        raise(SIGSTOP);
    }
    if (WIFSIGNALED(status)) {
        // For SIGABRT this removes the forwarding handler, which would otherwise catch the signal
        // and leave the leader alive.
        std::signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
    }
    std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

std::string settingsThatDiffer(const termios& before, const termios& after)
{
    struct Flag {
        tcflag_t termios::*field;
        tcflag_t bit;
        const char* name;
    };
    const Flag flags[] = {
        {&termios::c_lflag, ISIG, "ISIG"},     {&termios::c_lflag, ICANON, "ICANON"},
        {&termios::c_lflag, ECHO, "ECHO"},     {&termios::c_lflag, ECHOE, "ECHOE"},
        {&termios::c_lflag, ECHOK, "ECHOK"},   {&termios::c_lflag, ECHONL, "ECHONL"},
        {&termios::c_lflag, IEXTEN, "IEXTEN"}, {&termios::c_lflag, TOSTOP, "TOSTOP"},
        {&termios::c_iflag, ICRNL, "ICRNL"},   {&termios::c_iflag, IXON, "IXON"},
        {&termios::c_iflag, BRKINT, "BRKINT"}, {&termios::c_iflag, ISTRIP, "ISTRIP"},
        {&termios::c_oflag, OPOST, "OPOST"},   {&termios::c_oflag, ONLCR, "ONLCR"},
    };
    std::string differ;
    const auto add = [&differ](const std::string& what) {
        differ += (differ.empty() ? "" : ", ") + what;
    };
    for (const Flag& flag : flags) {
        const bool was = (before.*flag.field & flag.bit) != 0;
        if (was != ((after.*flag.field & flag.bit) != 0)) {
            add(std::string(flag.name) + (was ? " turned off" : " turned on"));
        }
    }
    const auto others = [&flags](tcflag_t termios::*field, const termios& settings) {
        const tcflag_t named =
            std::accumulate(std::begin(flags), std::end(flags), tcflag_t{0},
                            [field](tcflag_t bits, const Flag& flag) {
                                return flag.field == field ? bits | flag.bit : bits;
                            });
        // Named bits are masked out so that no change is told twice. No flag above belongs to
        // c_cflag, so named is 0 there and the whole field is compared.
        return settings.*field & ~named;
    };
    const std::pair<tcflag_t termios::*, const char*> fields[] = {{&termios::c_iflag, "c_iflag"},
                                                                  {&termios::c_oflag, "c_oflag"},
                                                                  {&termios::c_cflag, "c_cflag"},
                                                                  {&termios::c_lflag, "c_lflag"}};
    for (const auto& [field, name] : fields) {
        if (others(field, before) != others(field, after)) {
            add(std::string("other bits of ") + name);
        }
    }
    if (std::memcmp(before.c_cc, after.c_cc, sizeof before.c_cc) != 0) {
        add("its special characters (c_cc)");
    }
    if (cfgetispeed(&before) != cfgetispeed(&after) ||
        cfgetospeed(&before) != cfgetospeed(&after)) {
        add("its speed");
    }
    return differ;
}
