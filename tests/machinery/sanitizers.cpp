/*
 * Asks the dynamic linker by name for the functions of each sanitizer runtime in the process, on
 * the first call only; without AddressSanitizer the list stays empty.
 */
#include "sanitizers.h"

#include <dlfcn.h>

const std::vector<SanitizerRuntime>& sanitizerRuntimes()
{
    static const std::vector<SanitizerRuntime> found = [] {
        std::vector<SanitizerRuntime> runtimes;
#ifdef MACHINERY_HAS_ADDRESS_SANITIZER
        // RTLD_DEFAULT, the first runtime, is a null handle.
        void* const handles[] = {RTLD_DEFAULT, dlopen("libubsan.so.1", RTLD_NOLOAD | RTLD_LAZY)};
        for (std::size_t at = 0; at < kMostSanitizerRuntimes; ++at) {
            // Null at 1 means that libubsan.so.1 is not in the process already, since RTLD_NOLOAD
            // loads nothing; the list then has one entry.
            if (at > 0 && handles[at] == nullptr) {
                continue;
            }
            // dlsym gives null for a name it does not find, so a pointer here can be null.
            SanitizerRuntime& runtime = runtimes.emplace_back();
            // NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast)
            runtime.setReportFd =
                reinterpret_cast<void (*)(void*)>(dlsym(handles[at], "__sanitizer_set_report_fd"));
            runtime.setDeathCallback = reinterpret_cast<void (*)(void (*)())>(
                dlsym(handles[at], "__sanitizer_set_death_callback"));
            runtime.symbolizePc =
                reinterpret_cast<void (*)(void*, const char*, char*, std::size_t)>(
                    dlsym(handles[at], "__sanitizer_symbolize_pc"));
            // NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)
        }
#endif
        return runtimes;
    }();
    return found;
}
