// What the code looks at beyond its own memory: the environment, and the
// files it opens. Linked into the unit tests in place of the C library's
// own, stand-ins for getenv, secure_getenv and setlocale count each look at
// the environment (for setlocale, a call with an empty locale name, which
// takes the locale from it), and stand-ins for open, open64, openat, creat,
// fopen and fopen64 count each file opened, for writing where its flags or
// its mode's letters let it be written, and for reading otherwise.
//
// They do not see files opened through freopen, openat64, creat64,
// __open_2, opendir, tmpfile or mkstemp, or through a raw syscall; nor the
// environment read through environ itself, /proc/self/environ or
// /proc/self/cmdline, or through newlocale or localtime.
#pragma once

#include "places.h"

#include <cstddef>

struct Accesses {
    std::size_t environmentReads = 0;
    std::size_t filesOpenedForReading = 0;
    std::size_t filesOpenedForWriting = 0;
    // The first of each, as the call was made, such as getenv("HOME"), or
    // by the name the file was opened by; cut short to fit.
    char firstEnvironmentRead[256] = {};
    char firstFileOpenedForReading[256] = {};
    char firstFileOpenedForWriting[256] = {};
    // Where in the code each first one was done.
    Place firstEnvironmentReadAt;
    Place firstFileOpenedForReadingAt;
    Place firstFileOpenedForWritingAt;
    // Where the code first took input through std::cin, or wrote through
    // std::cout or std::cerr, where StreamPlaces (stream_places.h) watched
    // them; no frames otherwise.
    Place firstInputTakenAt;
    Place firstOutputWrittenAt;
    Place firstErrorWrittenAt;
};

// The places kept in the accesses.
constexpr Place Accesses::*kPlaces[] = {
    &Accesses::firstEnvironmentReadAt,      &Accesses::firstFileOpenedForReadingAt,
    &Accesses::firstFileOpenedForWritingAt, &Accesses::firstInputTakenAt,
    &Accesses::firstOutputWrittenAt,        &Accesses::firstErrorWrittenAt};

// What this process has done since the count last started afresh.
[[nodiscard]] const Accesses& accessesSoFar();
void countAccessesAfresh();

// Notes where the caller is, as the place of the first such act, where none
// is noted yet.
void noteTheFirstPlace(Place Accesses::*first) noexcept;

// What this process had done when the tests' entry point began, which
// keeps it: what the initialisers of namespace-scope variables did,
// main.cpp's among them, and GoogleTest's, which read the defaults of its
// flags from the environment.
void keepAccessesBeforeTheEntryPoint();
[[nodiscard]] const Accesses& accessesBeforeTheEntryPoint();
