// Whether the build carries AddressSanitizer, and with it LeakSanitizer and,
// in this project's builds, UndefinedBehaviorSanitizer: each compiler says
// so its own way, and this header says it once, as
// MACHINERY_HAS_ADDRESS_SANITIZER. And the sanitizers' runtimes linked in,
// by the functions that the machinery calls in each.
#pragma once

#include <csignal>
#include <cstddef>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define MACHINERY_HAS_ADDRESS_SANITIZER
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MACHINERY_HAS_ADDRESS_SANITIZER
#endif
#endif

// A runtime's functions that tell it where its reports go and what to call
// as a report ends the process, and that name a frame, reading the
// program's debugging information the first time.
struct SanitizerRuntime {
    void (*setReportFd)(void*) = nullptr;
    void (*setDeathCallback)(void (*)()) = nullptr;
    void (*symbolizePc)(void*, const char*, char*, std::size_t) = nullptr;
};

// g++ links UndefinedBehaviorSanitizer's runtime apart from
// AddressSanitizer's, each with its own copy of these; clang++ links one.
constexpr std::size_t kMostSanitizerRuntimes = 2;

// The signals whose default ends a process and that no sanitizer reports,
// whose place the watch notes in the code's process (watch.h), and the
// sanitized program writes as it dies (killing_signals.cpp).
constexpr int kKillingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGPIPE, SIGTERM,
                                   SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGPOLL};

// None in a build without the sanitizers. Found as first asked for, which
// may be before main, and the same after.
const std::vector<SanitizerRuntime>& sanitizerRuntimes();
