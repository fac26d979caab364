#include "watched_call.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

// LeakSanitizer comes with AddressSanitizer, which each compiler names its
// own way.
#if defined(__SANITIZE_ADDRESS__)
#define WATCH_CHECKS_LEAKS
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WATCH_CHECKS_LEAKS
#endif
#endif
#ifdef WATCH_CHECKS_LEAKS
#include <sanitizer/lsan_interface.h>
#endif

namespace {

const std::string kInput = "9 8 7\n10\n";
constexpr rlim_t kMostWritten = rlim_t{1} << 20;  // bytes of standard output, and of error
constexpr std::size_t kMostTold = std::size_t{4} << 20;

// What the watched process tells its parent. It lives in memory that the
// two share, mapped for the call before the fork: no descriptor of the
// code's can reach it, and the code cannot close it or hold it open. A
// stray store of the code's can still land in it; the parent checks that
// what it reads makes sense before it uses any of it. Its flags are ints,
// so that any value that lands in one can be read and found wrong.
struct Report {
    pid_t watched;  // the only process whose words count
    int codeReturned;
    int flooded;
    int toldByAnotherProcess;
    int leaked;
    std::size_t environmentReads;
    std::size_t filesOpenedForWriting;
    char firstFileOpenedForWriting[256];
    std::size_t size;
    char bytes[kMostTold];  // what the code told the test
};

bool makesSense(const Report& report, pid_t child)
{
    const auto flag = [](int value) { return value == 0 || value == 1; };
    return report.watched == child && flag(report.codeReturned) && flag(report.flooded) &&
           flag(report.toldByAnotherProcess) && flag(report.leaked) && report.size <= kMostTold &&
           std::memchr(report.firstFileOpenedForWriting, '\0',
                       sizeof report.firstFileOpenedForWriting) != nullptr;
}

// The report of the call that this process runs the code of, in a watched
// process; none in the test's own process.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
Report* reportOfThisProcess = nullptr;

// One call's report, mapped until the call is over.
class SharedReport {
public:
    SharedReport()
        : memory_(mmap(nullptr, sizeof(Report), PROT_READ | PROT_WRITE,
                       MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0))
    {
        if (memory_ == MAP_FAILED) {
            throw std::system_error(errno, std::generic_category(), "mmap");
        }
    }
    ~SharedReport() { munmap(memory_, sizeof(Report)); }
    SharedReport(const SharedReport&) = delete;
    SharedReport& operator=(const SharedReport&) = delete;
    SharedReport(SharedReport&&) = delete;
    SharedReport& operator=(SharedReport&&) = delete;

    [[nodiscard]] Report& get() const { return *static_cast<Report*>(memory_); }

private:
    void* memory_;
};

// What this process has done of what the watch looks for; the child's
// count starts afresh as the code starts.
struct Looks {
    std::size_t environmentReads = 0;
    std::size_t filesOpenedForWriting = 0;
    char firstFileOpenedForWriting[sizeof Report::firstFileOpenedForWriting] = {};
};

Looks& looks()
{
    static Looks count;
    return count;
}

void noteOpenedForWriting(const char* path)
{
    char* const first = looks().firstFileOpenedForWriting;
    if (looks().filesOpenedForWriting++ == 0 && path != nullptr) {
        const std::size_t length = strnlen(path, sizeof looks().firstFileOpenedForWriting - 1);
        std::memcpy(first, path, length);
        first[length] = '\0';
    }
}

int checked(int result, const char* what)
{
    if (result < 0) {
        throw std::system_error(errno, std::generic_category(), what);
    }
    return result;
}

// A descriptor that closes itself, so that one set up before a later step
// failed is not left open.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor() { close(descriptor_); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;

    [[nodiscard]] int get() const { return descriptor_; }

private:
    int descriptor_;
};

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

// Everything from the descriptor's position to its end.
std::string restOf(int descriptor)
{
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(descriptor, chunk, sizeof chunk);
        if (got > 0) {
            text.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            return text;
        }
    }
}

std::string everythingIn(int file)
{
    lseek(file, 0, SEEK_SET);
    return restOf(file);
}

// Hands to the descriptors whatever the C and C++ streams still hold, so
// that nothing is written twice, by this process and by the child.
void flushEverything()
{
    std::cout.flush();
    std::clog.flush();
    std::fflush(nullptr);
}

// Whether LeakSanitizer, built in, finds storage that nothing points to. It
// would look as the process exits, which the watched process never does:
// it ends with _exit. Where the sanitizer's options turn leak detection
// off, it finds none.
bool leaksFound()
{
#ifdef WATCH_CHECKS_LEAKS
    return __lsan_do_recoverable_leak_check() != 0;
#else
    return false;
#endif
}

// The standard streams of one watched call, as the parent sets them up.
struct Streams {
    int input;
    int output;
    int error;
};

// noexcept, so that an exception that leaves the code ends the child
// through std::terminate, as it would end the program.
[[noreturn]] void runChild(const std::function<void()>& code, const Streams& streams, pid_t parent,
                           Report& report) noexcept
{
    report.watched = getpid();
    // The child dies with the test's process, and where that has already
    // gone, it does not run at all.
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // NOLINT(cppcoreguidelines-pro-type-vararg)
    if (getppid() != parent) {
        _exit(127);
    }
    // A group of its own, so that a signal that the code sends to its
    // group reaches no one else.
    setpgid(0, 0);
    dup2(streams.input, STDIN_FILENO);
    dup2(streams.output, STDOUT_FILENO);
    dup2(streams.error, STDERR_FILENO);
    // Nothing of the test's process past the standard streams: not the
    // log that ctest reads, nor the watch's own ends of these three.
    close_range(STDERR_FILENO + 1, ~0U, 0);
    const rlimit mostWritten{kMostWritten, kMostWritten};
    setrlimit(RLIMIT_FSIZE, &mostWritten);
    const rlimit noCoreFile{0, 0};
    setrlimit(RLIMIT_CORE, &noCoreFile);

    reportOfThisProcess = &report;
    looks() = Looks{};
    code();
    flushEverything();
    if (getpid() == report.watched) {
        report.leaked = leaksFound() ? 1 : 0;
        report.environmentReads = looks().environmentReads;
        report.filesOpenedForWriting = looks().filesOpenedForWriting;
        std::memcpy(report.firstFileOpenedForWriting, looks().firstFileOpenedForWriting,
                    sizeof report.firstFileOpenedForWriting);
        report.codeReturned = 1;
    }
    // Past the code, nothing of this process may run: no destructors, no
    // handlers registered with atexit, no flush of what the parent wrote.
    _exit(0);
}

// A field of a process's /proc stat, counted from 1 as proc(5) counts
// them, past the command's name, which may hold spaces and brackets
// itself; empty where there is no such field or process.
std::string statField(const std::string& process, int number)
{
    std::ifstream stat("/proc/" + process + "/stat");
    const std::string text{std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>()};
    std::istringstream fields(text.substr(std::min(text.rfind(')') + 1, text.size())));
    std::string field;
    for (int at = 3; at <= number && fields >> field; ++at) {
    }
    return field;
}

// The processes whose parent, the 4th field of their stat, is this one, as
// /proc lists them now.
std::vector<pid_t> childrenOfThisProcess()
{
    std::vector<pid_t> children;
    const std::string self = std::to_string(getpid());
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") == std::string::npos &&
            statField(name, 4) == self) {
            children.push_back(std::stoi(name));
        }
    }
    return children;
}

// Once the watched process has ended, every process that it started and did
// not wait for has come to this one, a subreaper, with the processes that
// those started in turn as each of them ends. Ends them all, waits for
// each, and counts them.
std::size_t endWhatWasLeftBehind(std::chrono::milliseconds limit)
{
    std::size_t left = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const pid_t reaped = waitpid(-1, nullptr, WNOHANG);
        if (reaped > 0) {
            ++left;
            continue;
        }
        if (reaped < 0 && errno == EINTR) {
            continue;
        }
        if (reaped < 0 || std::chrono::steady_clock::now() >= deadline) {
            return left;  // none left, or one that cannot be ended
        }
        for (const pid_t child : childrenOfThisProcess()) {
            kill(child, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void retryingWait(pid_t child)
{
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Waits for the child to end or stop, or for the time limit, and tells how
// that went; a child that did not end is ended, and so is all it left.
WatchedCall waitFor(pid_t child, std::chrono::milliseconds limit)
{
    WatchedCall call;
    call.limit = limit;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto pause = std::chrono::microseconds(50);
    for (;;) {
        int status = 0;
        const pid_t got = waitpid(child, &status, WNOHANG | WUNTRACED);
        if (got == child) {
            if (WIFSTOPPED(status)) {
                call.ending = Ending::kStopped;
                call.number = WSTOPSIG(status);
            } else if (WIFSIGNALED(status)) {
                call.ending = Ending::kKilled;
                call.number = WTERMSIG(status);
            } else {
                call.ending = Ending::kExited;
                call.number = WEXITSTATUS(status);
            }
            break;
        }
        if (got < 0 && errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "waitpid");
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            call.ending = Ending::kTimedOut;
            break;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(2000));
    }
    if (call.ending == Ending::kStopped || call.ending == Ending::kTimedOut) {
        kill(-child, SIGKILL);
        kill(child, SIGKILL);
        retryingWait(child);
    }
    // What is still in the child's group goes at once; the rest is found.
    kill(-child, SIGKILL);
    call.processesLeftBehind = endWhatWasLeftBehind(limit);
    return call;
}

std::string testName()
{
    const testing::TestInfo* const test = testing::UnitTest::GetInstance()->current_test_info();
    return test == nullptr ? "a test" : std::string(test->test_suite_name()) + "." + test->name();
}

// The test that met code which did not return in time, in this process.
std::string& hangInThisProcess()
{
    static std::string test;
    return test;
}

// Under ctest, a run of the tests stops calling code once a call has timed
// out: each later test that meets the same code would only wait out the
// same limit. The mark names the run it belongs to by its ctest process,
// the parent of every test process of that run, and that process's start,
// so that no later process with the same number takes it for its own.
std::string hangMark()
{
    const char* const path = std::getenv("WATCH_HANG_MARK");
    return path == nullptr ? std::string() : path;
}

// The ctest run: its process's number and its start, the 22nd field of its
// stat.
std::string testRun()
{
    const std::string parent = std::to_string(getppid());
    return parent + ':' + statField(parent, 22);
}

// The test that met code which timed out, if any: in this process, whose
// later calls are all skipped; or else in this ctest run, whose later tests
// are skipped but for the one that the mark names, which a retry runs
// again, so that a hang never reads as a pass.
std::string earlierHang()
{
    if (!hangInThisProcess().empty()) {
        return hangInThisProcess();
    }
    std::ifstream mark(hangMark());
    std::string run;
    std::string test;
    if (mark >> run && run == testRun() && std::getline(mark >> std::ws, test) &&
        test != testName()) {
        return test;
    }
    return {};
}

// Only the test's own process marks the run: a watch that the code under
// test runs itself is not the run's.
void markHang()
{
    hangInThisProcess() = testName();
    if (reportOfThisProcess == nullptr && !hangMark().empty()) {
        std::ofstream(hangMark()) << testRun() << ' ' << testName() << '\n';
    }
}

std::string durationOf(std::chrono::milliseconds limit)
{
    return limit.count() % 1000 == 0 ? std::to_string(limit.count() / 1000) + " s"
                                     : std::to_string(limit.count()) + " ms";
}

// How the call ended, in a sentence whose subject is who made it.
std::string describe(const WatchedCall& call, const std::string& who)
{
    std::string said = who;
    switch (call.ending) {
    case Ending::kReturned:
        if (call.toldByAnotherProcess) {
            said += " started another process, which ran the code on beside it";
        } else if (call.processesLeftBehind > 0) {
            const std::size_t left = call.processesLeftBehind;
            said += " returned, but left " + std::to_string(left) +
                    (left == 1 ? " process" : " processes") +
                    " behind it, which it did not wait for, and which the watch ended";
        } else {
            said += " returned, but left storage allocated that nothing points to any more, "
                    "which LeakSanitizer reports below";
        }
        break;
    case Ending::kExited:
        said += " ended its process without returning: it exited with status " +
                std::to_string(call.number);
        break;
    case Ending::kKilled:
        said += call.number == SIGXFSZ
                    ? " wrote without end: its process was stopped when it had written " +
                          std::to_string(kMostWritten) + " bytes to standard output or error"
                    : " did not return: its process was killed by signal " +
                          std::to_string(call.number) + " (" + strsignal(call.number) + ")";
        break;
    case Ending::kStopped:
        said += " stopped its process, with signal " + std::to_string(call.number) + " (" +
                strsignal(call.number) + "), and the watch ended it";
        break;
    case Ending::kTimedOut:
        said += " did not return within " + durationOf(call.limit) +
                ", and the watch ended it. Because of it, the tests after this one in this run "
                "are skipped, rather than each wait out the same limit";
        break;
    case Ending::kFlooded:
        said += " wrote without end, more than the test keeps of what it is told, and the "
                "watch ended it";
        break;
    case Ending::kSpoiledReport:
        said += " wrote into the memory where the watch keeps what it is told, which made no "
                "sense after: a store through a stray pointer, say";
        break;
    case Ending::kNotCalled:
        break;
    }
    return said + ".";
}

// GoogleTest's fatal failures and skips return from the function that
// makes them, which must return nothing.
void failAt(const char* file, int line, const std::string& message)
{
    GTEST_FAIL_AT(file, line) << message;
}

void skipBecause(const std::string& reason) { GTEST_SKIP() << reason; }

}  // namespace

void tellTheTestBytes(const void* bytes, std::size_t size)
{
    Report* const report = reportOfThisProcess;
    if (report == nullptr) {
        return;  // no call is being watched
    }
    if (getpid() != report->watched) {
        report->toldByAnotherProcess = 1;
        return;
    }
    if (report->size > kMostTold || size > kMostTold - report->size) {
        report->flooded = 1;
        raise(SIGKILL);
    }
    std::memcpy(report->bytes + report->size, bytes, size);
    report->size += size;
}

WatchedCall watchCall(const std::function<void()>& code, std::chrono::milliseconds limit)
{
    if (!earlierHang().empty()) {
        WatchedCall notCalled;
        notCalled.limit = limit;
        return notCalled;
    }
    // Whatever the code starts and leaves comes back to this process.
    static const bool subreaper = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;  // NOLINT
    if (!subreaper) {
        throw std::system_error(errno, std::generic_category(), "PR_SET_CHILD_SUBREAPER");
    }
    const SharedReport shared;
    Report& report = shared.get();

    const Descriptor input(pipeHolding(kInput));
    const Descriptor output(checked(memfd_create("standard output", MFD_CLOEXEC), "memfd_create"));
    const Descriptor error(checked(memfd_create("standard error", MFD_CLOEXEC), "memfd_create"));

    flushEverything();
    const pid_t parent = getpid();
    const pid_t child = checked(fork(), "fork");
    if (child == 0) {
        runChild(code, Streams{input.get(), output.get(), error.get()}, parent, report);
    }
    setpgid(child, child);  // as the child does, so that neither waits for the other

    WatchedCall call = waitFor(child, limit);
    call.output = everythingIn(output.get());
    call.error = everythingIn(error.get());
    call.inputRead = restOf(input.get()) != kInput;
    if (call.ending == Ending::kTimedOut) {
        markHang();
    }
    if (!makesSense(report, child)) {
        call.ending = Ending::kSpoiledReport;
        return call;
    }
    if (call.ending == Ending::kExited && call.number == 0 && report.codeReturned == 1) {
        call.ending = Ending::kReturned;
    } else if (report.flooded == 1) {
        call.ending = Ending::kFlooded;
    }
    call.told.assign(report.bytes, report.size);
    call.toldByAnotherProcess = report.toldByAnotherProcess == 1;
    call.leaked = report.leaked == 1;
    call.environmentReads = report.environmentReads;
    call.filesOpenedForWriting = report.filesOpenedForWriting;
    call.firstFileOpenedForWriting = report.firstFileOpenedForWriting;
    return call;
}

bool returned(const WatchedCall& call, const Subject& code, const char* file, int line)
{
    const bool clean = call.ending == Ending::kReturned && call.processesLeftBehind == 0 &&
                       !call.toldByAnotherProcess && !call.leaked;
    if (clean) {
        return true;
    }
    if (call.ending == Ending::kNotCalled) {
        skipBecause("not called: " + earlierHang() +
                    ", earlier in this run, met code that did not return within " +
                    durationOf(call.limit));
        return false;
    }
    std::string said = describe(call, code.name);
    if (!code.details.empty()) {
        said += "\n" + code.details;
    }
    if (!call.error.empty()) {
        said += "\nIt wrote to standard error:\n" + excerptOf(call.error);
    }
    if (said.back() == '\n') {
        said.pop_back();
    }
    failAt(file, line, said);
    return false;
}

std::string excerptOf(const std::string& text)
{
    // The start, which names what went wrong first, is given more room.
    constexpr std::size_t kFirstLines = 20;
    constexpr std::size_t kFirstBytes = 2000;
    constexpr std::size_t kLastLines = 3;
    constexpr std::size_t kLastBytes = 300;
    std::size_t headEnd = 0;
    for (std::size_t line = 0; line < kFirstLines && headEnd < text.size(); ++line) {
        const std::size_t newline = text.find('\n', headEnd);
        headEnd = newline == std::string::npos ? text.size() : newline + 1;
    }
    headEnd = std::min(headEnd, kFirstBytes);
    std::size_t tailStart = text.size();
    for (std::size_t line = 0; line < kLastLines && tailStart > headEnd; ++line) {
        const std::size_t newline =
            tailStart < 2 ? std::string::npos : text.rfind('\n', tailStart - 2);
        tailStart = newline == std::string::npos ? 0 : newline + 1;
    }
    tailStart = std::max({tailStart, headEnd, text.size() - std::min(text.size(), kLastBytes)});
    if (tailStart == headEnd) {
        return text;
    }
    std::string head = text.substr(0, headEnd);
    if (head.back() != '\n') {
        head += '\n';
    }
    return head + "[... " + std::to_string(tailStart - headEnd) + " of its " +
           std::to_string(text.size()) + " bytes left out ...]\n" + text.substr(tailStart);
}

// Linked into the unit tests in place of the C library's own, so that the
// watch sees each look at the environment that the program's code makes,
// or the C++ library on its behalf, and each file it opens for writing.
// Their parameters keep their usual names, and each keeps the function it
// stands in for.
// NOLINTBEGIN(cppcoreguidelines-pro-type-vararg,cppcoreguidelines-pro-type-reinterpret-cast)
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables,cppcoreguidelines-owning-memory)
namespace {

template <typename Function>
Function* next(const char* name)
{
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

// As the C library's getenv: no variable at all where environ is null, as
// clearenv leaves it.
char* lookUp(const char* name)
{
    ++looks().environmentReads;
    if (environ == nullptr) {
        return nullptr;
    }
    const std::size_t length = std::strlen(name);
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, name, length) == 0 && (*entry)[length] == '=') {
            return *entry + length + 1;
        }
    }
    return nullptr;
}

bool writes(int flags) { return (flags & (O_ACCMODE | O_CREAT | O_TRUNC | O_APPEND)) != O_RDONLY; }

// A mode opens for writing by its first letter, or by a + among the
// letters that follow, up to a comma: what follows one, ccs=UTF-8 say, is
// not a mode.
bool writes(const char* mode)
{
    const std::size_t letters = std::strcspn(mode, ",");
    return mode[0] == 'w' || mode[0] == 'a' || std::memchr(mode, '+', letters) != nullptr;
}

// An open that may create a file, which only then is passed its mode.
bool createsFile(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

// Each open of a descriptor goes to the C library's openat: open and
// open64 are the same as an openat at AT_FDCWD, on this platform.
int openFile(int directory, const char* path, int flags, mode_t mode)
{
    if (writes(flags)) {
        noteOpenedForWriting(path);
    }
    static auto* const real = next<int(int, const char*, int, ...)>("openat");
    return real(directory, path, flags, mode);
}

}  // namespace

extern "C" {

char* getenv(const char* name) noexcept { return lookUp(name); }

char* secure_getenv(const char* name) noexcept { return lookUp(name); }

// An empty name takes each category's locale from the environment.
char* setlocale(int category, const char* locale) noexcept
{
    if (locale != nullptr && *locale == '\0') {
        ++looks().environmentReads;
    }
    static auto* const real = next<char*(int, const char*)>("setlocale");
    return real(category, locale);
}

FILE* fopen(const char* path, const char* mode)
{
    if (writes(mode)) {
        noteOpenedForWriting(path);
    }
    static auto* const real = next<FILE*(const char*, const char*)>("fopen");
    return real(path, mode);
}

// The same as fopen, on this platform.
FILE* fopen64(const char* path, const char* mode) { return fopen(path, mode); }

int openat(int directory, const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (createsFile(flags)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    return openFile(directory, path, flags, mode);
}

int open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (createsFile(flags)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    return openFile(AT_FDCWD, path, flags, mode);
}

// The same as open, on this platform.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));

int creat(const char* path, mode_t mode)
{
    noteOpenedForWriting(path);
    static auto* const real = next<int(const char*, mode_t)>("creat");
    return real(path, mode);
}

}  // extern "C"
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables,cppcoreguidelines-owning-memory)
// NOLINTEND(readability-inconsistent-declaration-parameter-name)
// NOLINTEND(cppcoreguidelines-pro-type-vararg,cppcoreguidelines-pro-type-reinterpret-cast)
