#include "checks.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>

std::ostream& operator<<(std::ostream& out, const Row& row) { return out << row.name; }

testing::AssertionResult failureOf(const std::string& rule, const std::string& found,
                                   const std::string& after)
{
    const std::string message =
        wrapped(rule + (found.empty() ? "" : ": " + found) + (after.empty() ? "" : "\n" + after));
    // A colon that announces what follows is not the rule's.
    const std::string broken =
        !rule.empty() && rule.back() == ':' ? rule.substr(0, rule.size() - 1) : rule;
    // What is shown of it: a line that announces what follows takes the
    // line after it too, such as the line of a text that differs.
    const std::string& shown = found.empty() ? after : found;
    std::string first = firstLineOf(shown);
    if (!first.empty() && first.back() == ':' && first.size() < shown.size()) {
        const std::string next = firstLineOf(shown.substr(first.size() + 1));
        first += " " + next.substr(std::min(next.size(), next.find_first_not_of(' ')));
    }
    noteTheCause(message, {broken, first});
    return testing::AssertionFailure() << message;
}

namespace {

// Each misnamed row's fault, by the name that it was given instead.
std::map<std::string, std::string>& misnamed()
{
    static std::map<std::string, std::string> faults;
    return faults;
}

bool isAWord(const std::string& name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char character) {
        return std::isalnum(static_cast<unsigned char>(character)) != 0 || character == '_';
    });
}

class MisnamedRows : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& test) override
    {
        const std::string name = test.name();
        const std::string row = name.substr(name.rfind('/') + 1);
        if (const auto fault = misnamed().find(row); fault != misnamed().end()) {
            GTEST_MESSAGE_AT_(test.file(), test.line(), fault->second.c_str(),
                              testing::TestPartResult::kFatalFailure);
        }
    }
};

}  // namespace

std::string nameOfRow(const char* table, const std::string& name, std::size_t index)
{
    // GoogleTest names a table's rows once for each test of its suite, from
    // the first row each time.
    static std::map<std::string, std::set<std::string>> namedSoFar;
    std::set<std::string>& named = namedSoFar[table];
    if (index == 0) {
        named.clear();
    }
    const bool aWord = isAWord(name);
    if (aWord && named.insert(name).second) {
        return name;
    }
    std::string given = "MisnamedRow" + std::to_string(index + 1) + "Of" + table;
    misnamed()[given] =
        "the row \"" + name + "\" of " + table + ", its row " + std::to_string(index + 1) + ", " +
        (aWord ? "has the name of an earlier row" : "has a name that is not a word") +
        ": a row's name, which names its tests, must be a word of letters, digits and "
        "underscores, unlike every other row's of its table; until it is, its tests are named " +
        given;
    return given;
}

std::unique_ptr<testing::TestEventListener> misnamedRows()
{
    return std::make_unique<MisnamedRows>();
}
