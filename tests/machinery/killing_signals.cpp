// Linked into the program in the build under the sanitizers alone, as the
// end-to-end tests run it there: where a signal that ends a process and
// that no sanitizer reports, SIGPIPE or SIGTERM say, is at its default as
// the program starts, a handler writes the stack of where it came to
// standard error, under kKilledHere (reports.h), and the signal then ends
// the program as it would. A handling of the program's own, as main.cpp
// ignores SIGPIPE, takes the place of this one.
#include "reports.h"
#include "sanitizers.h"

#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace {

void sayWhereAndEnd(int signal)
{
    static_cast<void>(write(STDERR_FILENO, kKilledHere, std::strlen(kKilledHere)));
    static_cast<void>(write(STDERR_FILENO, "\n", 1));
    __sanitizer_print_stack_trace();
    std::signal(signal, SIG_DFL);
    raise(signal);
}

__attribute__((constructor)) void sayWhereKillingSignalsCome()
{
    for (const int signal : kKillingSignals) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
            current.sa_handler == SIG_DFL) {
            std::signal(signal, sayWhereAndEnd);
        }
    }
}

}  // namespace
