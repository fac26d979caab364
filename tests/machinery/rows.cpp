#include "rows.h"

#include "text.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace {

// A misnamed row's fault, its name as its table gives it, which that many
// rows before it have too, and the file where its table stands, where it is
// not the test's.
struct Misnamed {
    std::string fault;
    std::string name;
    std::size_t earlier = 0;
    std::string file;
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
            const Misnamed& wrong = fault->second;
            const char* const file = wrong.file.empty() ? test.file() : wrong.file.c_str();
            GTEST_MESSAGE_AT_(file, lineOfRow(file, wrong, wrong.file.empty() ? test.line() : 0),
                              wrapped(wrong.fault).c_str(), testing::TestPartResult::kFatalFailure);
        }
    }
};

}  // namespace

std::string nameOfRow(const char* table, const std::string& name, std::size_t index,
                      const char* file)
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
        name, earlier, file};
    return given;
}

std::unique_ptr<testing::TestEventListener> misnamedRows()
{
    return std::make_unique<MisnamedRows>();
}
