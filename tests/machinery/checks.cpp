#include "checks.h"

#include <algorithm>
#include <cctype>
#include <fstream>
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

namespace {

// A misnamed row's fault, and its name as its table gives it, which that
// many rows before it have too.
struct Misnamed {
    std::string fault;
    std::string name;
    std::size_t earlier;
};

// Each misnamed row's fault, by the name that it was given instead.
std::map<std::string, Misnamed>& misnamed()
{
    static std::map<std::string, Misnamed> faults;
    return faults;
}

// The line of a source file where a row's name stands in quotes, past as
// many earlier rows of that name; where it is not found there, as where
// the name is written with an escape, the line given.
int lineOfRow(const char* file, const Misnamed& row, int otherwise)
{
    std::ifstream source(file);
    const std::string quoted = "\"" + row.name + "\"";
    std::size_t passed = 0;
    int number = 0;
    for (std::string line; std::getline(source, line);) {
        ++number;
        if (line.find(quoted) != std::string::npos && passed++ == row.earlier) {
            return number;
        }
    }
    return otherwise;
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
            GTEST_MESSAGE_AT_(test.file(), lineOfRow(test.file(), fault->second, test.line()),
                              wrapped(fault->second.fault).c_str(),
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
    static std::map<std::string, std::map<std::string, std::size_t>> rowsSoFar;
    std::set<std::string>& named = namedSoFar[table];
    std::map<std::string, std::size_t>& rows = rowsSoFar[table];
    if (index == 0) {
        named.clear();
        rows.clear();
    }
    const std::size_t earlier = rows[name]++;
    const bool aWord = isAWord(name);
    if (aWord && named.insert(name).second) {
        return name;
    }
    std::string given = "MisnamedRow" + std::to_string(index + 1) + "Of" + table;
    misnamed()[given] = {
        "the row \"" + name + "\" of " + table + ", its row " + std::to_string(index + 1) + ", " +
            (aWord ? "has the name of an earlier row" : "has a name that is not a word") +
            ": a row's name, which names its tests, must be a word of letters, digits and "
            "underscores, unlike every other row's of its table; until it is, its tests are "
            "named " +
            given,
        name, earlier};
    return given;
}

std::unique_ptr<testing::TestEventListener> misnamedRows()
{
    return std::make_unique<MisnamedRows>();
}
