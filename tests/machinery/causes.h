// The causes of the tests' failures, as the printer (printer.h) groups the
// later failures of a run by them: each failure that a test's words or a
// call's report make notes the rule that it broke, apart from what varies
// from one row to the next, and the printer takes it as it hears of the
// failure.
#pragma once

#include <optional>
#include <string>

// The rule that broke, in the test's words, and what is shown of the first
// failure of a group: its values, say, or its input.
struct Cause {
    std::string rule;
    std::string shown;
};

// The cause of a failure whose message is the one given, noted as the
// failure is made, and taken once.
void noteTheCause(const std::string& message, const Cause& cause);
std::optional<Cause> takeTheCause(const std::string& message);
