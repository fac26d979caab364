#include "causes.h"

#include <map>

namespace {

// The causes noted and not yet taken, by their failures' messages.
std::map<std::string, Cause>& notedCauses()
{
    static std::map<std::string, Cause> causes;
    return causes;
}

}  // namespace

void noteTheCause(const std::string& message, const Cause& cause)
{
    notedCauses()[message] = cause;
}

std::optional<Cause> takeTheCause(const std::string& message)
{
    const auto noted = notedCauses().find(message);
    if (noted == notedCauses().end()) {
        return std::nullopt;
    }
    const Cause cause = noted->second;
    notedCauses().erase(noted);
    return cause;
}
