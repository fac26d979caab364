#include "places.h"

#include "reports.h"
#include "sanitizers.h"

#include <unwind.h>

#include <array>
#include <cstring>

namespace {

_Unwind_Reason_Code keepFrame(_Unwind_Context* context, void* kept)
{
    Place& place = *static_cast<Place*>(kept);
    if (place.count == Place::kMostFrames) {
        return _URC_END_OF_STACK;
    }
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr)
    place.frames.at(place.count++) = reinterpret_cast<void*>(_Unwind_GetIP(context));
    return _URC_NO_REASON;
}

}  // namespace

Place placeHere() noexcept
{
    Place place;
    _Unwind_Backtrace(keepFrame, &place);
    return place;
}

std::string inTheProgram(const Place& place)
{
    const std::string program = "main.cpp:";
    for (const SanitizerRuntime& runtime : sanitizerRuntimes()) {
        if (runtime.symbolizePc == nullptr) {
            continue;
        }
        for (std::size_t frame = 0; frame < place.count; ++frame) {
            if (place.frames.at(frame) == nullptr) {
                continue;  // the end of a stack, as the unwinder may give it
            }
            // The call's own instruction, before the address it returns to.
            void* const call = static_cast<char*>(place.frames.at(frame)) - 1;
            // One name for each function inlined there, innermost first,
            // each ended by a null, and an empty one after the last: a
            // getchar inlined into main is named as getchar, then main.
            std::array<char, 2048> named = {};
            runtime.symbolizePc(call, "%s:%l in %f", named.data(), named.size() - 1);
            for (std::size_t at = 0; at < named.size() && named.at(at) != '\0';) {
                std::string said = relativeToTheProject(&named.at(at));
                if (said.compare(0, program.size(), program) == 0) {
                    return said;
                }
                at += std::strlen(&named.at(at)) + 1;
            }
        }
        return "";
    }
    return "";
}

std::string atInTheProgram(const Place& place)
{
    const std::string named = inTheProgram(place);
    return named.empty() ? "" : " at " + named;
}
