#include "causes.h"

namespace {

// The cause noted for the failure about to be reported, and its message.
struct Noted {
    std::string message;
    Cause cause;
};

std::optional<Noted>& noted()
{
    static std::optional<Noted> cause;
    return cause;
}

}  // namespace

void noteTheCause(const std::string& message, const Cause& cause)
{
    noted() = Noted{message, cause};
}

std::optional<Cause> takeTheCause(const std::string& message)
{
    std::optional<Noted> taken;
    taken.swap(noted());
    if (!taken || message.compare(0, taken->message.size(), taken->message) != 0) {
        return std::nullopt;
    }
    return taken->cause;
}
