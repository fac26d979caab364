#include "causes.h"

#include "text.h"

#include <algorithm>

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

testing::AssertionResult failureOf(const std::string& rule, const std::string& found,
                                   const std::string& after)
{
    const std::string message =
        wrapped(rule + (found.empty() ? "" : ": " + found) + (after.empty() ? "" : "\n" + after));
    // A colon that announces what follows is not the rule's.
    const std::string broken =
        !rule.empty() && rule.back() == ':' ? rule.substr(0, rule.size() - 1) : rule;
    // What is shown of it: the values found, and the first line of what
    // follows them, the row's input say; a line that announces what follows
    // takes the line after it too, such as the line of a text that differs.
    const auto head = [](const std::string& text) {
        std::string first = firstLineOf(text);
        if (!first.empty() && first.back() == ':' && first.size() < text.size()) {
            const std::string next = firstLineOf(text.substr(first.size() + 1));
            first += " " + next.substr(std::min(next.size(), next.find_first_not_of(' ')));
        }
        return first;
    };
    std::string shown = head(found.empty() ? after : found);
    if (!found.empty() && !head(after).empty()) {
        shown += "; " + head(after);
    }
    noteTheCause(message, {broken, shown});
    return testing::AssertionFailure() << message;
}
