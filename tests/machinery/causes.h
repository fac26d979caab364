// The causes of the tests' failures, as the printer (printer.h) groups the
// later failures of a run by them: each failure that a test's words or a
// call's report make notes the rule that it broke, apart from what varies
// from one row to the next, as it is reported, and the printer takes it as
// it hears of that failure, the next one it hears of. Words that the test
// adds to the failure, with <<, leave its cause as it was noted.
#pragma once

#include <optional>
#include <string>

// The rule that broke, in the test's words, and what is shown of the first
// failure of a group: its values, say, or its input.
struct Cause {
    std::string rule;
    std::string shown;
};

// The cause of the failure about to be reported, with the message that it
// starts with.
void noteTheCause(const std::string& message, const Cause& cause);

// The cause noted for the failure just reported, where its message starts
// with the one noted: a failure that noted none, one of GoogleTest's own
// assertions say, has none. Either way, nothing is noted after.
std::optional<Cause> takeTheCause(const std::string& message);
