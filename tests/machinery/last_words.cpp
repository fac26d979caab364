#include "last_words.h"

#include "descriptors.h"
#include "excerpts.h"
#include "flags.h"
#include "reports.h"
#include "sanitizers.h"
#include "test_limits.h"
#include "test_names.h"
#include "text.h"
#include "watch.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

// What a signal handler reads is set up beforehand, in fixed storage, and
// written with write() alone, which a handler may call.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables,cppcoreguidelines-avoid-c-arrays)
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM, SIGALRM};
constexpr std::size_t kMostName = 512;

struct Words {
    pid_t speaker = 0;
    char program[kMostName] = {};
    char test[kMostName] = {};  // empty before the first test
    char runLimit[24] = {};     // kRunLimit, in seconds
    bool entryPointReached = false;
    bool testsOver = false;
    bool said = false;  // the line that names the death, once
    struct sigaction before[NSIG] = {};
    // Where the sanitizers write their reports in this process, to be cut
    // down as it dies of one; -1 where no sanitizer is built in.
    int sanitizersReports = -1;
    std::size_t reportsShown = 0;  // the bytes of it written out as the tests ended
};

Words words;

// A descriptor of each sanitizer runtime's own, where it reports to a
// file: two runtimes given one descriptor lost every report of the second.
std::array<int, kMostSanitizerRuntimes> reportsOfEachRuntime = {-1, -1};

// Every sanitizer's reports to the file, or to standard error, with the
// callback.
void sendTheSanitizersReportsTo(int file, void (*callback)())
{
    const std::vector<SanitizerRuntime>& runtimes = sanitizerRuntimes();
    for (std::size_t at = 0; at < runtimes.size(); ++at) {
        const SanitizerRuntime& runtime = runtimes.at(at);
        if (runtime.setReportFd == nullptr || runtime.setDeathCallback == nullptr) {
            continue;
        }
        int& own = reportsOfEachRuntime.at(at);
        const int before = own;
        own = file == STDERR_FILENO ? -1 : fcntl(file, F_DUPFD_CLOEXEC, 0);
        const int descriptor = file == STDERR_FILENO ? file : own;
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr)
        runtime.setReportFd(reinterpret_cast<void*>(static_cast<std::uintptr_t>(descriptor)));
        runtime.setDeathCallback(callback);
        if (before >= 0) {
            close(before);
        }
    }
}

// Where the handler runs, so that a stack overflow of the test's own is
// named too: on a stack that has overflowed, no handler could run.
alignas(16) char handlerStack[std::size_t{64} << 10];

void sayWhole(const char* text, std::size_t length)
{
    static_cast<void>(write(STDERR_FILENO, text, length));
}

// How far the words have come on their line, and whether a space is due
// before the next word: each word goes where it fits, and to a line of its
// own past kMostLine, so that no line of them is wider than a failure's.
std::size_t column = 0;
bool spaceDue = false;

void say(const char* text)
{
    for (const char* at = text; *at != '\0';) {
        if (*at == ' ' || *at == '\n') {
            if (*at == '\n') {
                sayWhole("\n", 1);
                column = 0;
            }
            spaceDue = *at == ' ' && column > 0;
            ++at;
            continue;
        }
        const char* end = at;
        while (*end != '\0' && *end != ' ' && *end != '\n') {
            ++end;
        }
        const auto length = static_cast<std::size_t>(end - at);
        // A line breaks at a space alone: a word that goes on from the
        // text before it, a full stop say, stays with it.
        if (spaceDue && column + 1 + length > kMostLine) {
            sayWhole("\n", 1);
            column = 0;
            spaceDue = false;
        }
        if (spaceDue) {
            sayWhole(" ", 1);
            ++column;
        }
        sayWhole(at, length);
        column += length;
        spaceDue = false;
        at = end;
    }
}

// A text that is cut to fit already, a sanitizer's report say, as it is.
void sayAsItIs(const std::string& text)
{
    sayWhole(text.data(), text.size());
    const std::size_t newline = text.rfind('\n');
    column = newline == std::string::npos ? column + text.size() : text.size() - newline - 1;
    spaceDue = false;
}

const char* nameOf(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV (a stray access)";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE (an arithmetic fault)";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT (an abort, a failed assertion, say)";
    case SIGTERM:
        return "SIGTERM";
    default:
        return "a signal";
    }
}

template <std::size_t Size>
void copyName(char (&target)[Size], const char* name)
{
    std::strncpy(target, name, Size - 1);
    target[Size - 1] = '\0';
}

// When the process died, at the end of the line that names the death.
void sayWhen()
{
    if (words.testsOver) {
        say(", after its tests had run");
    } else if (words.test[0] != '\0') {
        say(", while it ran ");
        say(words.test);
    } else if (words.entryPointReached) {
        say(", while GoogleTest set up its tests, before the first of them");
    } else {
        say(", before its tests' entry point: in a namespace-scope initialiser, of main.cpp "
            "say");
    }
    say(".\n");
}

// A fault at the stack's edge: a stack overflow writes just below the
// stack pointer, where no stack was left.
bool overflowedTheStack(int signal, const siginfo_t* info, const void* context)
{
    if (signal != SIGSEGV || info == nullptr || context == nullptr || info->si_code <= 0) {
        return false;
    }
    const auto fault =
        reinterpret_cast<std::uintptr_t>(info->si_addr);  // NOLINT(*-reinterpret-cast)
    const auto stack = static_cast<std::uintptr_t>(
        static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RSP]);
    constexpr std::uintptr_t kNear = std::uintptr_t{64} << 10;
    return fault + kNear >= stack && fault <= stack + kNear;
}

void speak(int signal, siginfo_t* info, void* context)
{
    if (getpid() == words.speaker && !words.said) {
        // A call under way is ended first, with what its code left; the
        // watch then raises the signal again, for the words.
        if (signal == SIGALRM && endTheWatchedCallAndRaise(signal)) {
            return;
        }
        words.said = true;
        say(words.program);
        if (signal == SIGALRM) {
            say(": ran for ");
            say(words.runLimit);
            say(" s, longer than a run of its tests may, and ends itself");
        } else if (overflowedTheStack(signal, info, context)) {
            say(": its own process, outside any watched call, overflowed its stack (SIGSEGV)");
        } else {
            say(": its own process, outside any watched call, was killed by ");
            say(nameOf(signal));
        }
        sayWhen();
        if (signal == SIGALRM) {
#ifdef MACHINERY_HAS_ADDRESS_SANITIZER
            // The stack where the process was, a hang in an initialiser of
            // main.cpp's say: AddressSanitizer's handler from before prints
            // it, through this handler's frame, and ends the process.
            say("It asks AddressSanitizer for the stack where it was, with SIGABRT.\n");
            sigaction(SIGABRT, &words.before[SIGABRT], nullptr);
            raise(SIGABRT);
#endif
            _exit(1);
        }
    }
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-constant-array-index): below NSIG
    sigaction(signal, &words.before[signal], nullptr);
    // A fault that the kernel sent comes again as its instruction runs
    // again, to the handler from before, which sees it as it was, and
    // AddressSanitizer's names a stack overflow so; a signal sent by a
    // process would not come again.
    const bool fault =
        signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL;
    if (fault && info != nullptr && info->si_code > 0) {
        return;
    }
    raise(signal);
}

// What the sanitizers reported in this process, in full.
std::string theSanitizersReports()
{
    const std::string reports =
        words.sanitizersReports >= 0 ? everythingIn(words.sanitizersReports) : "";
    return reports.substr(std::min(words.reportsShown, reports.size()));
}

// As a sanitizer's report ends this process: the line that names the
// death, unless a signal's words named it, then the report, cut down as in
// a call's failure.
void sayTheSanitizersEnd()
{
    if (getpid() != words.speaker) {
        return;
    }
    const std::string reports = theSanitizersReports();
    std::string sanitizer = sanitizerOfTheFirstReport(reports);
    sanitizer = sanitizer.empty() ? "a sanitizer" : sanitizer;
    if (!words.said) {
        words.said = true;
        say(words.program);
        say(": its own process, outside any watched call, was ended by ");
        say(sanitizer.c_str());
        say("'s report");
        sayWhen();
    }
    say((sanitizer + "'s report, cut down:\n").c_str());
    const std::string excerpt = excerptOf(reports);
    sayAsItIs(excerpt.empty() || excerpt.back() == '\n' ? excerpt : excerpt + "\n");
}

class RunningTestKeeper : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& test) override
    {
        copyName(words.test, fullNameOf(test).c_str());
    }
    void OnTestProgramEnd(const testing::UnitTest& /*unit*/) override
    {
        words.testsOver = true;
        // What a sanitizer reported in this process without ending it,
        // which a report that ends it later does not show again.
        const std::string reports = theSanitizersReports();
        sayAsItIs(reports);
        words.reportsShown += reports.size();
    }
};

// Every process forked from this one, a watched call's among them, puts
// back the handlers from before as the first thing it does, where they are
// still the words', so that its signals reach the sanitizers' handlers,
// which report a stack overflow of the code's with its frames, and a
// handler that the code set stays in force. Its sanitizers report to its
// standard error again. A child that says the words itself sets them up
// again.
void putBackWhatWasBefore()
{
    for (const int signal : kSignals) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) != 0 &&
            current.sa_sigaction == speak) {
            // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-constant-array-index): below NSIG
            sigaction(signal, &words.before[signal], nullptr);
        }
    }
    sendTheSanitizersReportsTo(STDERR_FILENO, nullptr);
}

// Before the initialisers of every other file, main.cpp's among them. The
// C library hands these functions main's arguments. The run's limit holds
// where ctest runs the program, with kRunLimitFlag: run by hand, a program
// may take as long as its flags ask, --gtest_repeat's say.
__attribute__((constructor(101))) void setUpLastWords(int argc, char** argv, char** /*envp*/)
{
    const char* const path = argc > 0 ? argv[0] : "the test program";
    const char* const slash = std::strrchr(path, '/');
    sayLastWordsAs(slash == nullptr ? path : slash + 1);
    pthread_atfork(nullptr, nullptr, putBackWhatWasBefore);
    if (flagGiven(argc, argv, kRunLimitFlag)) {
        alarm(static_cast<unsigned>(kRunLimit.count()));
    }
}

}  // namespace

void sayLastWordsAs(const char* program)
{
    words.speaker = getpid();
    copyName(words.program, program);
    copyName(words.runLimit, std::to_string(kRunLimit.count()).c_str());
    // A stack of the handler's own, unless the sanitizers set one up
    // already, which serves as well.
    stack_t stack{};
    if (sigaltstack(nullptr, &stack) == 0 && (stack.ss_flags & SS_DISABLE) != 0) {
        stack.ss_sp = handlerStack;
        stack.ss_size = sizeof handlerStack;
        stack.ss_flags = 0;
        sigaltstack(&stack, nullptr);
    }
    struct sigaction action {};
    action.sa_sigaction = speak;
    action.sa_flags = SA_ONSTACK | SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals) {
        struct sigaction current {};
        sigaction(signal, &action, &current);
        if ((current.sa_flags & SA_SIGINFO) == 0 || current.sa_sigaction != speak) {
            words.before[signal] = current;  // NOLINT(*-constant-array-index): below NSIG
        }
    }
    // The sanitizers' reports in this process go to a file of its own, so
    // that a report that ends it is shown cut down, after the words.
    if (!sanitizerRuntimes().empty()) {
        if (words.sanitizersReports >= 0) {
            close(words.sanitizersReports);  // the file of the process that forked this one
        }
        words.sanitizersReports = memfd_create("sanitizers' reports", MFD_CLOEXEC);
        words.reportsShown = 0;
        sendTheSanitizersReportsTo(words.sanitizersReports, sayTheSanitizersEnd);
    }
}

void noteTheEntryPoint() { words.entryPointReached = true; }

std::string takeTheSanitizersReports()
{
    std::string reports = theSanitizersReports();
    words.reportsShown += reports.size();
    return reports;
}

std::unique_ptr<testing::TestEventListener> runningTestKeeper()
{
    return std::make_unique<RunningTestKeeper>();
}
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables,cppcoreguidelines-avoid-c-arrays)
