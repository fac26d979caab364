#include "accesses.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// The stand-ins keep the C library's names and signatures, and each hands
// on to the function it stands in for.
// NOLINTBEGIN(cppcoreguidelines-pro-type-vararg,cppcoreguidelines-pro-type-reinterpret-cast)
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables,cppcoreguidelines-owning-memory)
namespace {

Accesses& counted()
{
    static Accesses count;
    return count;
}

template <std::size_t Size>
void keepName(char (&first)[Size], const char* path)
{
    const std::size_t length = path == nullptr ? 0 : strnlen(path, Size - 1);
    std::memcpy(first, path == nullptr ? "" : path, length);
    first[length] = '\0';
}

// Adds to an ended text what fits of more, and ends it again.
template <std::size_t Size>
void append(char (&text)[Size], const char* more)
{
    const std::size_t length = strnlen(text, Size - 1);
    const std::size_t added = strnlen(more, Size - 1 - length);
    std::memcpy(text + length, more, added);
    text[length + added] = '\0';
}

// A look at the environment, as the call was made, such as
// getenv("HOME"): the call, and its arguments in pieces.
void noteLook(const char* call, const char* first, const char* argument, const char* last)
{
    Accesses& count = counted();
    if (count.environmentReads++ == 0) {
        count.firstEnvironmentReadAt = placeHere();
        char(&made)[sizeof count.firstEnvironmentRead] = count.firstEnvironmentRead;
        made[0] = '\0';
        for (const char* const piece : {call, "(", first, argument, last, ")"}) {
            append(made, piece);
        }
    }
}

// A category of setlocale as the code names it.
const char* categoryName(int category)
{
    switch (category) {
    case LC_ALL:
        return "LC_ALL";
    case LC_CTYPE:
        return "LC_CTYPE";
    case LC_NUMERIC:
        return "LC_NUMERIC";
    case LC_COLLATE:
        return "LC_COLLATE";
    case LC_MONETARY:
        return "LC_MONETARY";
    case LC_TIME:
        return "LC_TIME";
    case LC_MESSAGES:
        return "LC_MESSAGES";
    default:
        return "a category";
    }
}

void noteOpened(const char* path, bool forWriting)
{
    Accesses& count = counted();
    if (forWriting) {
        if (count.filesOpenedForWriting++ == 0) {
            keepName(count.firstFileOpenedForWriting, path);
            count.firstFileOpenedForWritingAt = placeHere();
        }
    } else if (count.filesOpenedForReading++ == 0) {
        keepName(count.firstFileOpenedForReading, path);
        count.firstFileOpenedForReadingAt = placeHere();
    }
}

template <typename Function>
Function* next(const char* name)
{
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

// As the C library's getenv: no variable at all where environ is null, as
// clearenv leaves it.
char* lookUp(const char* call, const char* name)
{
    noteLook(call, "\"", name, "\"");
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
    noteOpened(path, writes(flags));
    static auto* const real = next<int(int, const char*, int, ...)>("openat");
    return real(directory, path, flags, mode);
}

}  // namespace

const Accesses& accessesSoFar() { return counted(); }

void countAccessesAfresh() { counted() = Accesses{}; }

void noteTheFirstPlace(Place Accesses::*first) noexcept
{
    Place& place = counted().*first;
    if (place.count == 0) {
        place = placeHere();
    }
}

namespace {

Accesses& keptAtTheEntryPoint()
{
    static Accesses kept;
    return kept;
}

}  // namespace

void keepAccessesBeforeTheEntryPoint() { keptAtTheEntryPoint() = counted(); }

const Accesses& accessesBeforeTheEntryPoint() { return keptAtTheEntryPoint(); }

extern "C" {

char* getenv(const char* name) noexcept { return lookUp("getenv", name); }

char* secure_getenv(const char* name) noexcept { return lookUp("secure_getenv", name); }

// An empty name takes each category's locale from the environment.
char* setlocale(int category, const char* locale) noexcept
{
    if (locale != nullptr && *locale == '\0') {
        noteLook("setlocale", categoryName(category), ", \"", "\"");
    }
    static auto* const real = next<char*(int, const char*)>("setlocale");
    return real(category, locale);
}

FILE* fopen(const char* path, const char* mode)
{
    noteOpened(path, writes(mode));
    static auto* const real = next<FILE*(const char*, const char*)>("fopen");
    return real(path, mode);
}

// The same as fopen, on this platform.
FILE* fopen64(const char* path, const char* mode) { return fopen(path, mode); }

// clang-tidy 14, run on several files at once, takes va_start for a call
// of no meaning in each file after the first, and then finds the va_arg
// that follows it called on a va_list never started.
int openat(int directory, const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (createsFile(flags)) {
        va_list arguments;
        va_start(arguments, flags);
        // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): see above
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
        // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): see above
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    return openFile(AT_FDCWD, path, flags, mode);
}

// The same as open, on this platform.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));

int creat(const char* path, mode_t mode)
{
    noteOpened(path, true);
    static auto* const real = next<int(const char*, mode_t)>("creat");
    return real(path, mode);
}

}  // extern "C"
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables,cppcoreguidelines-owning-memory)
// NOLINTEND(readability-inconsistent-declaration-parameter-name)
// NOLINTEND(cppcoreguidelines-pro-type-vararg,cppcoreguidelines-pro-type-reinterpret-cast)
