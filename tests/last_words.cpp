#include "last_words.h"

#include "failure_printer.h"
#include "watched_call.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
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
    char test[kMostName] = {};  // empty before the entry point
    char runLimit[24] = {};     // kRunLimit, in seconds
    bool testsOver = false;
    struct sigaction before[NSIG] = {};
};

Words words;

// Where the handler runs, so that a stack overflow of the test's own is
// named too: on a stack that has overflowed, no handler could run.
alignas(16) char handlerStack[std::size_t{64} << 10];

void say(const char* text) { static_cast<void>(write(STDERR_FILENO, text, std::strlen(text))); }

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

void speak(int signal)
{
    if (getpid() == words.speaker) {
        // A call under way is ended first, with what its code left; the
        // watch then raises the signal again, for the words.
        if (signal == SIGALRM && endTheWatchedCallAndRaise(signal)) {
            return;
        }
        say(words.program);
        if (signal == SIGALRM) {
            say(": ran for ");
            say(words.runLimit);
            say(" s, longer than a run of its tests may, and ends itself");
        } else {
            say(": its own process, outside any watched call, was killed by ");
            say(nameOf(signal));
        }
        if (words.testsOver) {
            say(", after its tests had run");
        } else if (words.test[0] != '\0') {
            say(", while it ran ");
            say(words.test);
        } else {
            say(", before its tests' entry point: in a namespace-scope initialiser, of main.cpp "
                "say");
        }
        say(".\n");
        if (signal == SIGALRM) {
            _exit(1);
        }
    }
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-constant-array-index): below NSIG
    sigaction(signal, &words.before[signal], nullptr);
    raise(signal);
}

class RunningTestKeeper : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& test) override
    {
        const std::string name = std::string(test.test_suite_name()) + '.' + test.name();
        copyName(words.test, name.c_str());
    }
    void OnTestProgramEnd(const testing::UnitTest& /*unit*/) override { words.testsOver = true; }
};

// Every process forked from this one, a watched call's among them, puts
// back the handlers from before as the first thing it does, so that its
// signals reach the sanitizers' handlers, which report a stack overflow of
// the code's with its frames. A child that says the words itself sets them
// up again.
void putBackTheHandlersFromBefore()
{
    for (const int signal : kSignals) {
        // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-constant-array-index): below NSIG
        sigaction(signal, &words.before[signal], nullptr);
    }
}

// Before the initialisers of every other file, main.cpp's among them. The
// C library hands these functions main's arguments. The run's limit holds
// where ctest runs the program, with kOneScreen: run by hand, a program
// may take as long as its flags ask, --gtest_repeat's say.
__attribute__((constructor(101))) void setUpLastWords(int argc, char** argv, char** /*envp*/)
{
    const char* const path = argc > 0 ? argv[0] : "the test program";
    const char* const slash = std::strrchr(path, '/');
    sayLastWordsAs(slash == nullptr ? path : slash + 1);
    pthread_atfork(nullptr, nullptr, putBackTheHandlersFromBefore);
    if (oneScreenAsked(argc, argv)) {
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
    action.sa_handler = speak;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals) {
        struct sigaction current {};
        sigaction(signal, &action, &current);
        if (current.sa_handler != speak) {
            words.before[signal] = current;  // NOLINT(*-constant-array-index): below NSIG
        }
    }
}

std::unique_ptr<testing::TestEventListener> runningTestKeeper()
{
    return std::make_unique<RunningTestKeeper>();
}
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables,cppcoreguidelines-avoid-c-arrays)
