#include "lost_before_the_tests.h"

#include "last_words.h"
#include "sanitizers.h"
#include "text.h"
#include "watch.h"

#include <thread>

#ifdef MACHINERY_HAS_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace {

std::string& lost()
{
    static std::string report;
    return report;
}

#ifdef MACHINERY_HAS_ADDRESS_SANITIZER
// LeakSanitizer leaves the objects it found as they are, and lists their
// addresses under "Objects leaked above:" (report_objects, sanitizer_options.cpp):
// each is ignored from then on.
void ignoreTheObjectsIn(const std::string& report)
{
    bool listed = false;
    for (const std::string& line : linesOf(report)) {
        if (line == "Objects leaked above:\n") {
            listed = true;
        } else if (listed && line.rfind("0x", 0) == 0) {
            // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr)
            __lsan_ignore_object(reinterpret_cast<const void*>(std::stoul(line, nullptr, 16)));
        } else {
            listed = false;
        }
    }
}
#endif

}  // namespace

void lookForStorageLostBeforeTheTests()
{
#ifdef MACHINERY_HAS_ADDRESS_SANITIZER
    if (!leaksAreLookedFor()) {
        return;
    }
    // From a thread of its own, whose stack holds no stale address.
    int found = 0;
    std::thread([&found] { found = __lsan_do_recoverable_leak_check(); }).join();
    const std::string report = takeTheSanitizersReports();
    if (found != 0) {
        lost() = report;
        ignoreTheObjectsIn(report);
    }
#endif
}

const std::string& storageLostBeforeTheTests() { return lost(); }
