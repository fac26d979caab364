#include "watched_call.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

namespace {

const std::string kInput = "9 8 7\n10\n";
constexpr rlim_t kMostWritten = rlim_t{1} << 20;  // bytes of standard output, and of error
constexpr std::size_t kMostTold = std::size_t{4} << 20;

// What the watched process tells its parent. It lives in memory that the
// two share, mapped before the fork: no descriptor of the code's can reach
// it, and the code cannot close it or hold it open.
struct Report {
    pid_t watched;  // the only process whose words count
    bool codeReturned;
    bool flooded;
    bool toldByAnotherProcess;
    std::size_t environmentReads;
    std::size_t filesOpenedForWriting;
    char firstFileOpenedForWriting[256];
    std::size_t size;
    char bytes[kMostTold];  // what the code told the test
};

// The one mapping of this process, which the watch writes to alone.
Report& sharedReport()
{
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
    static Report* const mapped = [] {
        void* const memory = mmap(nullptr, sizeof(Report), PROT_READ | PROT_WRITE,
                                  MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (memory == MAP_FAILED) {
            throw std::system_error(errno, std::generic_category(), "mmap");
        }
        return static_cast<Report*>(memory);
    }();
    return *mapped;
}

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
    // The child dies with the test's process, and where that has already
    // gone, it does not run at all.
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // NOLINT(cppcoreguidelines-pro-type-vararg)
    if (getppid() != parent) {
        _exit(127);
    }
    // A group of its own, so that a signal that the code sends to its
    // group reaches no one else, and the watch can end all it started.
    setpgid(0, 0);
    dup2(streams.input, STDIN_FILENO);
    dup2(streams.output, STDOUT_FILENO);
    dup2(streams.error, STDERR_FILENO);
    for (const int descriptor : {streams.input, streams.output, streams.error}) {
        close(descriptor);
    }
    const rlimit mostWritten{kMostWritten, kMostWritten};
    setrlimit(RLIMIT_FSIZE, &mostWritten);
    const rlimit noCoreFile{0, 0};
    setrlimit(RLIMIT_CORE, &noCoreFile);

    report.watched = getpid();
    looks() = Looks{};
    code();
    flushEverything();
    if (getpid() == report.watched) {
        report.environmentReads = looks().environmentReads;
        report.filesOpenedForWriting = looks().filesOpenedForWriting;
        std::memcpy(report.firstFileOpenedForWriting, looks().firstFileOpenedForWriting,
                    sizeof report.firstFileOpenedForWriting);
        report.codeReturned = true;
    }
    // Past the code, nothing of this process may run: no destructors, no
    // handlers registered with atexit, no flush of what the parent wrote.
    _exit(0);
}

void retryingWait(pid_t child)
{
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Waits for the child to end or stop, or for the time limit, and tells how
// that went; a child that did not end is ended.
WatchedCall waitFor(pid_t child)
{
    WatchedCall call;
    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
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
    // Whatever the code started and left in its group goes with it.
    call.leftProcessesRunning = kill(-child, 0) == 0;
    kill(-child, SIGKILL);
    return call;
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

std::string testName()
{
    const testing::TestInfo* const test = testing::UnitTest::GetInstance()->current_test_info();
    return test == nullptr ? "a test" : std::string(test->test_suite_name()) + "." + test->name();
}

// The ctest run: its process's number and its start, the 22nd field of its
// stat, counted after the command's name, which may hold spaces itself.
std::string testRun()
{
    const std::string parent = std::to_string(getppid());
    std::ifstream stat("/proc/" + parent + "/stat");
    std::string text{std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>()};
    std::istringstream fields(text.substr(std::min(text.rfind(')') + 1, text.size())));
    std::string field;
    for (int number = 3; number <= 22 && fields >> field; ++number) {
    }
    return parent + ':' + field;
}

// The test of this run that met code that timed out, if any: none where
// no mark is kept, outside ctest.
std::string earlierHang()
{
    std::ifstream mark(hangMark());
    std::string run;
    std::string test;
    if (mark >> run && run == testRun() && std::getline(mark >> std::ws, test)) {
        return test;
    }
    return {};
}

void markHang()
{
    if (!hangMark().empty()) {
        std::ofstream(hangMark()) << testRun() << ' ' << testName() << '\n';
    }
}

std::string describe(const WatchedCall& call, const std::string& who)
{
    std::string said = who;
    switch (call.ending) {
    case Ending::kReturned:
        said += call.toldByAnotherProcess
                    ? " started another process, which ran the code on beside it"
                    : " returned, but left processes running, which the watch ended";
        break;
    case Ending::kExited:
        said += " ended its process without returning: it exited with status " +
                std::to_string(call.number);
        break;
    case Ending::kKilled:
        said += call.number == SIGXFSZ
                    ? " wrote without end: its process was stopped when it had written " +
                          std::to_string(kMostWritten >> 20) +
                          " MiB to standard output or standard error"
                    : " did not return: its process was killed by signal " +
                          std::to_string(call.number) + " (" + strsignal(call.number) + ")";
        break;
    case Ending::kStopped:
        said += " stopped its process, with signal " + std::to_string(call.number) + " (" +
                strsignal(call.number) + "), and the watch ended it";
        break;
    case Ending::kTimedOut:
        said += " did not return within " + std::to_string(kTimeLimit.count()) +
                " s, and the watch ended it";
        break;
    case Ending::kFlooded:
        said += " wrote without end: the test had heard " + std::to_string(kMostTold >> 20) +
                " MiB of what it did, and the watch ended it";
        break;
    case Ending::kNotCalled:
        break;
    }
    said += ".";
    if (!call.error.empty()) {
        said += " It wrote to standard error:\n" + call.error;
    }
    return said;
}

void failOrSkip(const WatchedCall& call, const std::string& who)
{
    if (call.ending == Ending::kNotCalled) {
        GTEST_SKIP() << "not called: " << earlierHang()
                     << ", earlier in this run, met code that did not return within "
                     << kTimeLimit.count() << " s";
    }
    FAIL() << describe(call, who);
}

}  // namespace

void tellTheTestBytes(const void* bytes, std::size_t size)
{
    Report& report = sharedReport();
    if (getpid() != report.watched) {
        report.toldByAnotherProcess = true;
        return;
    }
    if (size > kMostTold - report.size) {
        report.flooded = true;
        raise(SIGKILL);
    }
    std::memcpy(report.bytes + report.size, bytes, size);
    report.size += size;
}

WatchedCall watchCall(const std::function<void()>& code)
{
    if (!earlierHang().empty()) {
        return {};
    }
    Report& report = sharedReport();
    std::memset(&report, 0, offsetof(Report, bytes));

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

    WatchedCall call = waitFor(child);
    if (call.ending == Ending::kExited && call.number == 0 && report.codeReturned) {
        call.ending = Ending::kReturned;
    } else if (report.flooded) {
        call.ending = Ending::kFlooded;
    }
    if (call.ending == Ending::kTimedOut) {
        markHang();
    }
    call.told.assign(report.bytes, report.size);
    call.toldByAnotherProcess = report.toldByAnotherProcess;
    call.environmentReads = report.environmentReads;
    call.filesOpenedForWriting = report.filesOpenedForWriting;
    call.firstFileOpenedForWriting = report.firstFileOpenedForWriting;
    call.output = everythingIn(output.get());
    call.error = everythingIn(error.get());
    call.inputRead = restOf(input.get()) != kInput;
    return call;
}

bool returned(const WatchedCall& call, const std::string& who)
{
    const bool clean = call.ending == Ending::kReturned && !call.leftProcessesRunning &&
                       !call.toldByAnotherProcess;
    if (!clean) {
        failOrSkip(call, who);
    }
    return clean;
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

char* lookUp(const char* name)
{
    ++looks().environmentReads;
    const std::size_t length = std::strlen(name);
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, name, length) == 0 && (*entry)[length] == '=') {
            return *entry + length + 1;
        }
    }
    return nullptr;
}

bool writes(int flags) { return (flags & (O_ACCMODE | O_CREAT | O_TRUNC | O_APPEND)) != O_RDONLY; }

bool writes(const char* mode) { return std::strpbrk(mode, "wa+") != nullptr; }

// The mode of an open that may create a file, which only then is passed.
mode_t modeOf(int flags, va_list arguments)
{
    const bool creates = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    return creates ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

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

int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openFile(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openFile(AT_FDCWD, path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openFile(directory, path, flags, mode);
}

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
