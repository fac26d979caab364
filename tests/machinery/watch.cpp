#include "watch.h"

#include "descriptors.h"
#include "left_behind.h"
#include "places.h"
#include "processes.h"
#include "sanitizers.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#ifdef MACHINERY_HAS_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace {

const std::string kInput = "9 8 7\n10\n";
constexpr std::size_t kMostTold = std::size_t{4} << 20;

// What the watched process tells its parent. It lives in memory that the
// two share, mapped for the call before the fork: no descriptor of the
// code's can reach it, and the code cannot close it or hold it open. A
// stray store of the code's can still land in it; the parent checks that
// what it reads makes sense before it uses any of it. Its flags are ints,
// so that any value that lands in one can be read and found wrong. It is
// never constructed: mmap hands it over filled with zeros.
struct Record {     // NOLINT(cppcoreguidelines-pro-type-member-init)
    pid_t watched;  // the only process whose words count
    int codeReturned;
    int flooded;
    int toldByAnotherProcess;
    int leaked;
    Accesses accesses;
    Place killedAt;  // where a signal that no handler of the code's took ended it
    std::size_t size;
    char bytes[kMostTold];  // what the code told the test
};

bool makesSense(const Record& record, pid_t child)
{
    const auto flag = [](int value) { return value == 0 || value == 1; };
    const auto ended = [](const auto& name) {
        return std::memchr(name, '\0', sizeof name) != nullptr;
    };
    return record.watched == child && flag(record.codeReturned) && flag(record.flooded) &&
           flag(record.toldByAnotherProcess) && flag(record.leaked) && record.size <= kMostTold &&
           ended(record.accesses.firstEnvironmentRead) &&
           ended(record.accesses.firstFileOpenedForReading) &&
           ended(record.accesses.firstFileOpenedForWriting) &&
           std::all_of(std::begin(kPlaces), std::end(kPlaces),
                       [&record](Place Accesses::*place) {
                           return (record.accesses.*place).count <= Place::kMostFrames;
                       }) &&
           record.killedAt.count <= Place::kMostFrames;
}

#ifdef MACHINERY_HAS_ADDRESS_SANITIZER
// Where the probe of leaksAreLookedFor keeps the address of its storage
// until it loses it; a global, so that the compiler keeps the allocation.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
int* volatile lost = nullptr;

// In a frame of its own, which is over, and cleared, when LeakSanitizer
// looks.
__attribute__((noinline)) void loseStorage()
{
    lost = new int[4];  // NOLINT(cppcoreguidelines-owning-memory)
    lost = nullptr;
}
#endif

// The record of the call that this process runs the code of, in a watched
// process; none in the test's own process.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
Record* recordOfThisProcess = nullptr;

// Whether a call is being watched in this process, and the signal, if any,
// whose handler asked for it to end at once.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
volatile std::sig_atomic_t watching = 0;
volatile std::sig_atomic_t endAskedBy = 0;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

// Where a signal of those ended the code: noted in the record, and then the
// signal goes on as it came, at its default, as soon as this handler
// returns, which unblocks it.
void noteWhereItWasKilled(int signal)
{
    if (recordOfThisProcess != nullptr && getpid() == recordOfThisProcess->watched) {
        recordOfThisProcess->killedAt = placeHere();
    }
    raise(signal);
}

// Whether a call that times out is ended without its stack.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
bool hangsWithoutTheirStack = false;

// One call's record, mapped until the call is over.
class SharedRecord {
public:
    SharedRecord()
        : memory_(mmap(nullptr, sizeof(Record), PROT_READ | PROT_WRITE,
                       MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0))
    {
        if (memory_ == MAP_FAILED) {
            throw std::system_error(errno, std::generic_category(), "mmap");
        }
    }
    ~SharedRecord() { munmap(memory_, sizeof(Record)); }
    SharedRecord(const SharedRecord&) = delete;
    SharedRecord& operator=(const SharedRecord&) = delete;
    SharedRecord(SharedRecord&&) = delete;
    SharedRecord& operator=(SharedRecord&&) = delete;

    [[nodiscard]] Record& get() const { return *static_cast<Record*>(memory_); }

private:
    void* memory_;
};

int checked(int result, const char* what)
{
    if (result < 0) {
        throw std::system_error(errno, std::generic_category(), what);
    }
    return result;
}

// The reading end of a pipe that holds text and then ends.
int pipeHolding(const std::string& text)
{
    int ends[2];
    checked(pipe2(ends, O_CLOEXEC), "pipe2");
    const ssize_t written = write(ends[1], text.data(), text.size());
    close(ends[1]);
    if (written != static_cast<ssize_t>(text.size())) {
        close(ends[0]);
        throw std::system_error(errno, std::generic_category(), "write");
    }
    return ends[0];
}

// Hands to the descriptors whatever the C and C++ streams still hold, so
// that nothing is written twice, by this process and by the child.
void flushEverything()
{
    std::cout.flush();
    std::clog.flush();
    std::fflush(nullptr);
}

// The descriptors from first to last closed. A kernel before 5.9 has no
// close_range, and each descriptor that the limit of open descriptors
// allows, or the first 2^20 where there is no limit, is closed on its own.
void closeBetween(unsigned first, unsigned last)
{
    if (close_range(first, last, 0) == 0) {
        return;
    }
    rlimit open{};
    getrlimit(RLIMIT_NOFILE, &open);
    const auto most = std::min<rlim_t>({open.rlim_cur, rlim_t{1} << 20, rlim_t{last} + 1});
    for (auto descriptor = static_cast<rlim_t>(first); descriptor < most; ++descriptor) {
        close(static_cast<int>(descriptor));
    }
}

// In the child, past the standard streams: each descriptor passed on as
// its number, and nothing else of the test's process, not the log that
// ctest reads, nor the watch's own ends of the child's streams.
void passOn(std::vector<Streams::PassedOn> passedOn)
{
    // Each first above every number given, so that no number given closes
    // a descriptor that is still to be passed on.
    int highest = STDERR_FILENO;
    for (const Streams::PassedOn& file : passedOn) {
        highest = std::max(highest, file.as);
    }
    for (Streams::PassedOn& file : passedOn) {
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
        file.descriptor = fcntl(file.descriptor, F_DUPFD_CLOEXEC, highest + 1);
    }
    for (const Streams::PassedOn& file : passedOn) {
        dup2(file.descriptor, file.as);  // open across exec
    }
    std::sort(passedOn.begin(), passedOn.end(),
              [](const Streams::PassedOn& one, const Streams::PassedOn& other) {
                  return one.as < other.as;
              });
    unsigned from = STDERR_FILENO + 1;
    for (const Streams::PassedOn& file : passedOn) {
        const auto kept = static_cast<unsigned>(file.as);
        if (kept > from) {
            closeBetween(from, kept - 1);
        }
        from = std::max(from, kept + 1);
    }
    closeBetween(from, ~0U);
}

// In the child: the given descriptor as the one numbered, open across exec.
void giveAs(int given, int descriptor)
{
    if (given == Streams::kClosed) {
        close(descriptor);
    } else if (given == descriptor) {
        fcntl(descriptor, F_SETFD, 0);  // NOLINT(cppcoreguidelines-pro-type-vararg)
    } else {
        dup2(given, descriptor);
    }
}

#ifdef MACHINERY_HAS_ADDRESS_SANITIZER
// Overwrites the stack below the caller's frame, as far as the code could
// have reached in any call that the tests make.
__attribute__((noinline)) void clearTheStackBelow()
{
    volatile char area[std::size_t{256} << 10];
    std::memset(const_cast<char*>(area), 0, sizeof area);  // NOLINT(*-const-cast)
}
#endif

// Whether LeakSanitizer, built in, finds storage that nothing points to. It
// would look as the process exits, which the watched process never does:
// it ends with _exit. Where its options turn leak detection off, it finds
// none. It takes any word on a stack for a pointer, so an address that the
// code lost, left in the stack that the code used, would keep its storage
// from being found: that stack is cleared first, and LeakSanitizer looks
// from a thread of its own, whose stack is fresh. Without the thread,
// clang++'s LeakSanitizer missed a lost int[4] about half the time.
bool leaksFound()
{
#ifdef MACHINERY_HAS_ADDRESS_SANITIZER
    clearTheStackBelow();
    int found = 0;
    std::thread([&found] { found = __lsan_do_recoverable_leak_check(); }).join();
    return found != 0;
#else
    return false;
#endif
}

// noexcept, so that an exception that leaves the code ends the child
// through std::terminate, as it would end the program.
[[noreturn]] void runChild(const std::function<void()>& code, const Streams& streams, pid_t parent,
                           const sigset_t& signalsBlocked, Record& record) noexcept
{
    pthread_sigmask(SIG_SETMASK, &signalsBlocked, nullptr);
    record.watched = getpid();
    // The child dies with the test's process, and where that has already
    // gone, it does not run at all.
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // NOLINT(cppcoreguidelines-pro-type-vararg)
    if (getppid() != parent) {
        _exit(127);
    }
    // A session of its own, which leads a group of its own too: a signal
    // that the code sends to its group reaches no one else, and /dev/tty is
    // the terminal that the streams give it, or none, never the terminal
    // that the tests run at.
    setsid();
    giveAs(streams.input, STDIN_FILENO);
    giveAs(streams.output, STDOUT_FILENO);
    giveAs(streams.error, STDERR_FILENO);
    passOn(streams.passedOn);
    if (streams.inputIsTheControllingTerminal) {
        ioctl(STDIN_FILENO, TIOCSCTTY, 0);  // NOLINT(cppcoreguidelines-pro-type-vararg)
    }
    const rlimit mostWritten{kMostWritten, kMostWritten};
    setrlimit(RLIMIT_FSIZE, &mostWritten);
    const rlimit noCoreFile{0, 0};
    setrlimit(RLIMIT_CORE, &noCoreFile);

    recordOfThisProcess = &record;
    // Where a signal is still at its default, so that the code meets what
    // it would meet anyway; a handler of its own takes the place of this one.
    for (const int signal : kKillingSignals) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
            current.sa_handler == SIG_DFL) {
            struct sigaction noting {};
            noting.sa_handler = noteWhereItWasKilled;
            noting.sa_flags = static_cast<int>(SA_RESETHAND);
            sigemptyset(&noting.sa_mask);
            sigaction(signal, &noting, nullptr);
        }
    }
    countAccessesAfresh();
    code();
    flushEverything();
    if (getpid() == record.watched) {
        // What the code looked at, before LeakSanitizer looks itself.
        record.accesses = accessesSoFar();
        record.leaked = leaksFound() ? 1 : 0;
        record.codeReturned = 1;
    }
    // Past the code, nothing of this process may run: no destructors, no
    // handlers registered with atexit, no flush of what the parent wrote.
    _exit(0);
}

// What the watch reads of an output of the test's while the call runs:
// whatever is there now, without waiting, up to kMostWritten bytes. Past
// that, the child's group is sent SIGXFSZ, as a file of the watch's own
// would have it sent, and nothing more is read. False once there is
// nothing more to read.
bool readOn(int descriptor, std::string& read, pid_t child)
{
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(descriptor, chunk, sizeof chunk);
        if (got <= 0) {
            return got < 0 && (errno == EAGAIN || errno == EINTR);
        }
        read.append(chunk, static_cast<std::size_t>(got));
        if (read.size() >= kMostWritten) {
            read.resize(kMostWritten);
            kill(-child, SIGXFSZ);
            return false;
        }
    }
}

// A thread of the process that is running, or ready to, one other than the
// main thread where one is; 0 where none is.
pid_t aRunningThreadOf(pid_t process)
{
    pid_t running = 0;
    for (const pid_t thread : threadsOf(process)) {
        if (stateOf(process, thread) == 'R') {
            running = thread;
            if (thread != process) {
                break;
            }
        }
    }
    return running;
}

// A running thread of a process that the process started, or that one
// started in turn, the nearest first; none where none runs.
std::pair<pid_t, pid_t> aRunningDescendantOf(pid_t process)
{
    std::vector<pid_t> generation = childrenOf(process);
    for (int depth = 0; depth < 8 && !generation.empty(); ++depth) {
        std::vector<pid_t> next;
        for (const pid_t descendant : generation) {
            if (const pid_t running = aRunningThreadOf(descendant); running > 0) {
                return {descendant, running};
            }
            const std::vector<pid_t> children = childrenOf(descendant);
            next.insert(next.end(), children.begin(), children.end());
        }
        generation = next;
    }
    return {0, 0};
}

// Has AddressSanitizer in the child print its stack, on standard error,
// and waits for the child to end, up to kStackLimit, reading on what it
// writes to an output of the test's.
void askForTheStack(pid_t child, const Streams& given, std::string& read)
{
    // A heading of the watch's own, so that the report that follows does
    // not read as a crash of the code's.
    const std::string heading = "[the watch ended the call at its limit, and asked "
                                "AddressSanitizer for this stack first, with SIGABRT]\n";
    static_cast<void>(write(given.error, heading.data(), heading.size()));
    // The thread that runs, rather than one that waits for it, as the main
    // thread of a test waits for a thread of its own; where none of the
    // child's runs, a process that it started, which writes to the same
    // standard error, as a loop in a fork of the code's while the child
    // waits for it; and where none runs at all, the child.
    const pid_t running = aRunningThreadOf(child);
    if (running > 0) {
        tgkill(child, running, SIGABRT);
    } else if (const auto [process, thread] = aRunningDescendantOf(child); process > 0) {
        tgkill(process, thread, SIGABRT);
    } else {
        kill(child, SIGABRT);
    }
    const auto deadline = std::chrono::steady_clock::now() + kStackLimit;
    const auto ended = [child] {
        // Without reaping it, so that its pid stays its own until the wait.
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == child;
    };
    while (!ended() && std::chrono::steady_clock::now() < deadline) {
        if (given.readWhileItRuns != Streams::kTheWatchs) {
            readOn(given.readWhileItRuns, read, child);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Waits for the child to end or stop, or for the time limit, or for a
// handler to ask for the end, and tells how that went, reading what the
// child writes into an output of the test's as it comes; a child that did
// not end is ended, and waited for.
Outcome waitFor(pid_t child, std::chrono::milliseconds limit, const Streams& given)
{
    const int readWhileItRuns = given.readWhileItRuns;
    Outcome call;
    call.limit = limit;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto pause = std::chrono::microseconds(50);
    bool reading = readWhileItRuns != Streams::kTheWatchs;
    for (;;) {
        if (reading) {
            reading = readOn(readWhileItRuns, call.output, child);
        }
        int status = 0;
        const pid_t got = waitpid(child, &status, WNOHANG | WUNTRACED);
        if (got == child) {
            if (WIFSTOPPED(status)) {
                call.ending = Ending::kStopped;
                call.signal = WSTOPSIG(status);
            } else if (WIFSIGNALED(status)) {
                call.ending = Ending::kKilled;
                call.signal = WTERMSIG(status);
            } else {
                call.ending = Ending::kExited;
                call.exitStatus = WEXITSTATUS(status);
            }
            break;
        }
        if (got < 0 && errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "waitpid");
        }
        if (endAskedBy != 0 || std::chrono::steady_clock::now() >= deadline) {
            call.ending = Ending::kTimedOut;
            break;
        }
        if (reading) {
            pollfd ready{readWhileItRuns, POLLIN, 0};
            const timespec wait{0, std::chrono::nanoseconds(pause).count()};
            ppoll(&ready, 1, &wait, nullptr);
        } else {
            std::this_thread::sleep_for(pause);
        }
        pause = std::min(pause * 2, std::chrono::microseconds(2000));
    }
    if (reading) {
        readOn(readWhileItRuns, call.output, child);
    }
    if (call.ending == Ending::kTimedOut && aHangsStackIsPrinted()) {
        askForTheStack(child, given, call.output);
    }
    if (call.ending == Ending::kStopped || call.ending == Ending::kTimedOut) {
        kill(child, SIGKILL);
        waitedFor(child);
    }
    return call;
}

}  // namespace

void tellTheTestBytes(const void* bytes, std::size_t size)
{
    Record* const record = recordOfThisProcess;
    if (record == nullptr) {
        return;  // no call is being watched
    }
    if (getpid() != record->watched) {
        record->toldByAnotherProcess = 1;
        return;
    }
    if (record->size > kMostTold || size > kMostTold - record->size) {
        record->flooded = 1;
        raise(SIGKILL);
    }
    std::memcpy(record->bytes + record->size, bytes, size);
    record->size += size;
}

Outcome watchCall(const std::function<void()>& code, std::chrono::milliseconds limit,
                  const Streams& streams)
{
    // Whatever the code starts and leaves comes back to this process; its
    // children from before the call are not the code's.
    becomeSubreaper();
    const std::vector<pid_t> childrenBefore = childrenOf(getpid());
    const SharedRecord shared;
    Record& record = shared.get();

    const Descriptor input(pipeHolding(kInput));
    const Descriptor output(checked(memfd_create("standard output", MFD_CLOEXEC), "memfd_create"));
    const Descriptor error(checked(memfd_create("standard error", MFD_CLOEXEC), "memfd_create"));

    Streams given = streams;
    const auto orTheWatchs = [](int& stream, const Descriptor& watchs) {
        stream = stream == Streams::kTheWatchs ? watchs.get() : stream;
    };
    orTheWatchs(given.input, input);
    orTheWatchs(given.output, output);
    orTheWatchs(given.error, error);
    if (given.readWhileItRuns != Streams::kTheWatchs) {
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
        fcntl(given.readWhileItRuns, F_SETFL, fcntl(given.readWhileItRuns, F_GETFL) | O_NONBLOCK);
    }

    flushEverything();
    // The run's limit, SIGALRM, waits from the fork until the child is
    // known to be watched, so that its handler finds the call to end.
    sigset_t runLimit;
    sigemptyset(&runLimit);
    sigaddset(&runLimit, SIGALRM);
    sigset_t signalsBlocked;
    pthread_sigmask(SIG_BLOCK, &runLimit, &signalsBlocked);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        runChild(code, given, parent, signalsBlocked, record);
    }
    if (child < 0) {
        pthread_sigmask(SIG_SETMASK, &signalsBlocked, nullptr);
        checked(child, "fork");
    }

    watching = 1;
    pthread_sigmask(SIG_SETMASK, &signalsBlocked, nullptr);
    Outcome call = waitFor(child, limit, given);
    // What the code left goes, each named as it runs: the orphans that came
    // back here, then what is still in the child's group, whose children
    // come back here as their parents go.
    call.leftBehind = endChildrenSince(childrenBefore);
    kill(-child, SIGKILL);
    const std::vector<LeftProcess> inTheGroup = endChildrenSince(childrenBefore);
    call.leftBehind.insert(call.leftBehind.end(), inTheGroup.begin(), inTheGroup.end());
    watching = 0;
    if (const int signal = endAskedBy; signal != 0) {
        endAskedBy = 0;
        raise(signal);
    }
    if (given.readWhileItRuns == Streams::kTheWatchs) {
        call.output = everythingIn(output.get());
    }
    call.error = everythingIn(error.get());
    call.inputTaken = kInput.size() - std::min(kInput.size(), restOf(input.get()).size());
    if (!makesSense(record, child)) {
        call.recordSpoiled = true;
        return call;
    }
    if (call.ending == Ending::kExited && call.exitStatus == 0 && record.codeReturned == 1) {
        call.ending = Ending::kReturned;
    } else if (record.flooded == 1) {
        call.ending = Ending::kFlooded;
    }
    call.told.assign(record.bytes, record.size);
    call.toldByAnotherProcess = record.toldByAnotherProcess == 1;
    call.leaked = record.leaked == 1;
    call.accesses = record.accesses;
    call.killedAt = record.killedAt;
    return call;
}

bool endTheWatchedCallAndRaise(int signal) noexcept
{
    if (watching == 0) {
        return false;
    }
    endAskedBy = signal;
    return true;
}

bool aHangsStackIsPrinted()
{
#ifdef MACHINERY_HAS_ADDRESS_SANITIZER
    return !hangsWithoutTheirStack;
#else
    return false;
#endif
}

void endHangsWithoutTheirStack() { hangsWithoutTheirStack = true; }

bool leaksAreLookedFor()
{
#ifdef MACHINERY_HAS_ADDRESS_SANITIZER
    // Storage lost on purpose, in a process of its own, whose record goes
    // nowhere.
    static const bool lookedFor = [] {
        flushEverything();
        const pid_t probe = checked(fork(), "fork");
        if (probe == 0) {
            const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);  // NOLINT(*-vararg)
            dup2(nowhere, STDERR_FILENO);
            loseStorage();
            _exit(leaksFound() ? 1 : 0);
        }
        const int status = waitedFor(probe);
        return WIFEXITED(status) && WEXITSTATUS(status) == 1;
    }();
    return lookedFor;
#else
    return false;
#endif
}
