// Unit tests of the routines. The entry point is GoogleTest's gtest_main; the
// program's own main is linked in under another symbol.

#include "allocation_count.h"
#include "watched_call.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

// The routines under test, as the program defines them.
void swapMaxToEnd(std::vector<int>& n);
void swapMaxToEnd(int* n, int arraySize);
void swapArrayValues(int* arr, int pos1, int pos2);

namespace {

constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

// An int array on the heap holding exactly the given values, so that the
// sanitizer reports any access past its end.
class ExactArray {
public:
    explicit ExactArray(const std::vector<int>& values)
        : size_(values.size()), elements_(std::make_unique<int[]>(values.size()))
    {
        std::copy(values.begin(), values.end(), elements_.get());
    }

    [[nodiscard]] int* data() { return elements_.get(); }
    [[nodiscard]] std::vector<int> values() const
    {
        return {elements_.get(), elements_.get() + size_};
    }

private:
    std::size_t size_;
    std::unique_ptr<int[]> elements_;
};

// Names each instance of a table-driven test after its case.
template <typename Case>
std::string caseName(const testing::TestParamInfo<Case>& instance)
{
    return instance.param.name;
}

struct MaxToEndCase {
    std::string name;
    std::vector<int> array;
    int count;  // how many elements of array, from the first, make the sequence
    std::vector<int> expected;
};

std::ostream& operator<<(std::ostream& out, const MaxToEndCase& testCase)
{
    return out << testCase.name;
}

// 100,000 zeros but for a 1 at position: positions past any 16-bit integer.
std::vector<int> longZerosWithAOneAt(std::size_t position)
{
    std::vector<int> values(100000);
    values[position] = 1;
    return values;
}

// In the order GoogleTest runs them: where a fault breaks several cases, the
// first to fail is the one that names it.
const MaxToEndCase kMaxToEndCases[] = {
    {"OneElementStays", {7}, 1, {7}},
    {"LargestFirstMovesToTheEnd", {9, 1, 2}, 3, {2, 1, 9}},
    {"LargestAtPosition1Moves", {1, 9, 3, 4, 5, 6}, 6, {1, 6, 3, 4, 5, 9}},
    {"LargestAtPosition2Moves", {1, 2, 9, 4, 5, 6}, 6, {1, 2, 6, 4, 5, 9}},
    {"LargestAtPosition3Moves", {1, 2, 3, 9, 5, 6}, 6, {1, 2, 3, 6, 5, 9}},
    {"LargestAtPosition4Moves", {1, 2, 3, 4, 9, 6}, 6, {1, 2, 3, 4, 6, 9}},
    {"LargestAlreadyLastStays", {1, 2, 3}, 3, {1, 2, 3}},
    {"FirstOfRepeatedLargestMoves", {5, 1, 5, 2}, 4, {2, 1, 5, 5}},
    {"FirstOfRepeatedLargestMovesWhereverItStands", {1, 5, 2, 5, 3}, 5, {1, 3, 2, 5, 5}},
    {"LargestFirstAndLastExchangesEqualValues", {7, 3, 7}, 3, {7, 3, 7}},
    {"AllEqualStay", {4, 4, 4}, 3, {4, 4, 4}},
    {"NegativesCompareAsSigned", {-3, -1, -2}, 3, {-3, -2, -1}},
    {"IntExtremesCompareAsSigned", {kIntMax, kIntMin}, 2, {kIntMin, kIntMax}},
    // Neighbours that no float tells apart, and whose sum no int holds.
    {"NeighbouringLargeIntsCompareExactly",
     {kIntMax - 1, kIntMax, kIntMax - 2},
     3,
     {kIntMax - 1, kIntMax - 2, kIntMax}},
    {"ElementsPastTheCountAreLeftAlone", {1, 9, 3, 4}, 3, {1, 3, 9, 4}},
    {"LargerValuePastTheCountIsIgnored", {1, 2, 3, 99}, 3, {1, 2, 3, 99}},
    {"EveryPositionIsExamined",
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 3},
     12,
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 3, 11}},
    {"LargestPast16BitPositionsMoves", longZerosWithAOneAt(70000), 100000,
     longZerosWithAOneAt(99999)},
    {"DriverVector", {2, 4, 6, 10, 7, 5, 3, 1, 0, 8}, 10, {2, 4, 6, 8, 7, 5, 3, 1, 0, 10}},
};

class SwapMaxToEnd : public testing::TestWithParam<MaxToEndCase> {};

TEST_P(SwapMaxToEnd, VectorFormMovesTheFirstLargestValueToTheEnd)
{
    const MaxToEndCase& testCase = GetParam();
    // The whole array, cut down to the count: its storage holds exactly the
    // array, so the sanitizer sees a read past it, and the elements past the
    // count stay in that storage, past the vector's size.
    std::vector<int> n = testCase.array;
    n.resize(static_cast<std::size_t>(testCase.count));
    swapMaxToEnd(n);
    const std::vector<int> expected(testCase.expected.begin(),
                                    testCase.expected.begin() + testCase.count);
    EXPECT_EQ(n, expected) << (n.capacity() > n.size()
                                   ? "a vector of size " + std::to_string(n.size()) +
                                         ", in storage for " + std::to_string(n.capacity()) +
                                         " ints: its size is its element count"
                                   : std::string());
}

TEST_P(SwapMaxToEnd, ArrayFormMovesTheFirstLargestValueToTheEndOfItsCount)
{
    const MaxToEndCase& testCase = GetParam();
    ExactArray n(testCase.array);
    swapMaxToEnd(n.data(), testCase.count);
    EXPECT_EQ(n.values(), testCase.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SwapMaxToEnd, testing::ValuesIn(kMaxToEndCases),
                         caseName<MaxToEndCase>);

// A call on an empty sequence, which must leave it as it is; true if it did.
struct EmptySequenceCall {
    std::string name;
    bool (*leavesItAsItIs)();
};

std::ostream& operator<<(std::ostream& out, const EmptySequenceCall& call)
{
    return out << call.name;
}

// The arrays are null: any access at all would fault.
const EmptySequenceCall kEmptySequenceCalls[] = {
    {"VectorWithoutStorage",
     [] {
         std::vector<int> n;
         swapMaxToEnd(n);
         return n.empty() && n.data() == nullptr;
     }},
    {"VectorWithStorage",
     [] {
         std::vector<int> n;
         n.reserve(8);
         const int* const storage = n.data();
         swapMaxToEnd(n);
         return n.empty() && n.capacity() == 8 && n.data() == storage;
     }},
    {"ArrayOfCount0",
     [] {
         swapMaxToEnd(nullptr, 0);
         return true;
     }},
    {"ArrayOfCountMinus1",
     [] {
         swapMaxToEnd(nullptr, -1);
         return true;
     }},
    {"ArrayOfTheSmallestIntCount",
     [] {
         swapMaxToEnd(nullptr, kIntMin);
         return true;
     }},
};

class SwapMaxToEndOnAnEmptySequence : public testing::TestWithParam<EmptySequenceCall> {};

TEST_P(SwapMaxToEndOnAnEmptySequence, LeavesItAsItIs)
{
    const EmptySequenceCall& call = GetParam();
    EXPECT_TRUE(call.leavesItAsItIs()) << "the empty sequence, or its storage, changed";
}

INSTANTIATE_TEST_SUITE_P(Calls, SwapMaxToEndOnAnEmptySequence,
                         testing::ValuesIn(kEmptySequenceCalls), caseName<EmptySequenceCall>);

// Random values from a range, many of them equal where the range is short.
struct RandomRange {
    std::string name;
    int low;
    int high;
};

std::ostream& operator<<(std::ostream& out, const RandomRange& range) { return out << range.name; }

const RandomRange kRandomRanges[] = {
    {"ZeroOrOne", 0, 1},
    {"FromMinusThreeToThree", -3, 3},
    {"AnyInt", kIntMin, kIntMax},
};

// Defined after the table's tests, which GoogleTest then runs first, so that
// a fault that both catch is reported first by the case that names it.
class SwapMaxToEndAgreesWithTheStandardLibrary : public testing::TestWithParam<RandomRange> {};

TEST_P(SwapMaxToEndAgreesWithTheStandardLibrary, OnRandomSequencesOfUpTo300Elements)
{
    const RandomRange& range = GetParam();
    std::mt19937 random(20261220);
    std::uniform_int_distribution<int> value(range.low, range.high);
    for (int length = 1; length <= 300; ++length) {
        SCOPED_TRACE("length " + std::to_string(length));
        std::vector<int> expected(static_cast<std::size_t>(length));
        std::generate(expected.begin(), expected.end(), [&] { return value(random); });
        std::vector<int> n = expected;
        ExactArray array(expected);
        std::iter_swap(std::max_element(expected.begin(), expected.end()), expected.end() - 1);

        swapMaxToEnd(n);
        swapMaxToEnd(array.data(), length);

        ASSERT_EQ(n, expected);
        ASSERT_EQ(array.values(), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Values, SwapMaxToEndAgreesWithTheStandardLibrary,
                         testing::ValuesIn(kRandomRanges), caseName<RandomRange>);

// How much room past its elements a vector's storage has.
struct VectorStorage {
    std::string name;
    std::size_t spareRoom;
};

std::ostream& operator<<(std::ostream& out, const VectorStorage& storage)
{
    return out << storage.name;
}

// Without spare room, any growth at all has to move the storage.
const VectorStorage kVectorStorages[] = {{"WithoutSpareRoom", 0}, {"WithSpareRoom", 61}};

class SwapMaxToEndOnAVector : public testing::TestWithParam<VectorStorage> {
protected:
    static std::vector<int> vectorOf(std::vector<int> values)
    {
        const VectorStorage& storage = GetParam();
        values.reserve(values.size() + storage.spareRoom);
        return values;
    }
};

TEST_P(SwapMaxToEndOnAVector, KeepsItsSizeCapacityAndStorage)
{
    std::vector<int> n = vectorOf({3, 9, 1});
    const std::size_t capacity = n.capacity();
    ASSERT_EQ(capacity, n.size() + GetParam().spareRoom) << "the vector as set up";
    const int* const storage = n.data();

    swapMaxToEnd(n);

    EXPECT_EQ(n.size(), 3U);
    EXPECT_EQ(n.capacity(), capacity);
    EXPECT_EQ(n.data(), storage);
}

TEST_P(SwapMaxToEndOnAVector, ChangesOnlyTheVectorItIsHanded)
{
    // Two vectors alive at once, each at a place of its own: a routine that
    // kept reaching a vector of an earlier call would miss at least one.
    std::vector<int> first = vectorOf({9, 1, 2});
    std::vector<int> second = vectorOf({3, 8, 5, 4});

    swapMaxToEnd(first);
    swapMaxToEnd(second);

    EXPECT_EQ(first, (std::vector<int>{2, 1, 9})) << "the vector handed to the first call";
    EXPECT_EQ(second, (std::vector<int>{3, 4, 5, 8})) << "the vector handed to the second call";
}

INSTANTIATE_TEST_SUITE_P(Storage, SwapMaxToEndOnAVector, testing::ValuesIn(kVectorStorages),
                         caseName<VectorStorage>);

struct SwapValuesCase {
    std::string name;
    std::vector<int> array;
    int pos1;
    int pos2;
    std::vector<int> expected;
};

std::ostream& operator<<(std::ostream& out, const SwapValuesCase& testCase)
{
    return out << testCase.name;
}

const SwapValuesCase kSwapValuesCases[] = {
    {"ExchangesTwoPositions", {1, 2, 3, 4}, 1, 3, {1, 4, 3, 2}},
    {"ExchangesTheSameWhateverTheOrder", {1, 2, 3, 4}, 3, 1, {1, 4, 3, 2}},
    {"ExchangesFirstAndLast", {1, 2, 3, 4}, 0, 3, {4, 2, 3, 1}},
    {"EqualPositionsLeaveTheArray", {1, 2, 3, 4}, 2, 2, {1, 2, 3, 4}},
    {"OneElementStays", {kIntMin}, 0, 0, {kIntMin}},
    {"LargeIntsExchangeWithoutOverflow",
     {kIntMax, kIntMin, kIntMax - 1},
     0,
     2,
     {kIntMax - 1, kIntMin, kIntMax}},
};

class SwapArrayValues : public testing::TestWithParam<SwapValuesCase> {};

TEST_P(SwapArrayValues, ExchangesTheElementsAtTheTwoPositionsOnly)
{
    const SwapValuesCase& testCase = GetParam();
    ExactArray arr(testCase.array);
    swapArrayValues(arr.data(), testCase.pos1, testCase.pos2);
    EXPECT_EQ(arr.values(), testCase.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SwapArrayValues, testing::ValuesIn(kSwapValuesCases),
                         caseName<SwapValuesCase>);

// A call of a routine, and with it one of its branches, on a vector and an
// array that hold 3, 9, 1, 4.
struct RoutineCall {
    std::string name;
    void (*call)(std::vector<int>& vector, int* array);
};

std::ostream& operator<<(std::ostream& out, const RoutineCall& routineCall)
{
    return out << routineCall.name;
}

const RoutineCall kRoutineCalls[] = {
    {"VectorForm", [](std::vector<int>& vector, int* /*array*/) { swapMaxToEnd(vector); }},
    {"VectorFormOnAnEmptyVector",
     [](std::vector<int>& /*vector*/, int* /*array*/) {
         std::vector<int> empty;  // which takes no storage
         swapMaxToEnd(empty);
     }},
    {"ArrayForm", [](std::vector<int>& /*vector*/, int* array) { swapMaxToEnd(array, 4); }},
    {"ArrayFormWithACountBelowOne",
     [](std::vector<int>& /*vector*/, int* array) { swapMaxToEnd(array, 0); }},
    {"SwapArrayValues",
     [](std::vector<int>& /*vector*/, int* array) { swapArrayValues(array, 1, 3); }},
};

// What a routine call did beside changing its sequence, in a process of its
// own: the sequences are set up there beforehand, so that only what the
// routine itself does is seen.
WatchedCall sideEffectsOf(const RoutineCall& routineCall)
{
    return watchCall([&routineCall](int reportTo) {
        std::vector<int> vector = {3, 9, 1, 4};
        ExactArray array(vector);
        const std::size_t before = allocationsSoFar().allocations;
        routineCall.call(vector, array.data());
        report(reportTo, allocationsSoFar().allocations - before);
    });
}

// Every test calls the routine once, and fails at once where the call does
// not return.
class EveryRoutine : public testing::TestWithParam<RoutineCall> {
protected:
    void SetUp() override
    {
        call_ = sideEffectsOf(GetParam());
        if (!call_.returned) {
            FAIL() << notReturned(call_, "the routine");
        }
    }

    [[nodiscard]] const WatchedCall& call() const { return call_; }

private:
    WatchedCall call_;
};

TEST_P(EveryRoutine, AllocatesNothing)
{
    EXPECT_EQ(recordsIn<std::size_t>(call().report), std::vector<std::size_t>{0})
        << "allocations made by the routine";
}

TEST_P(EveryRoutine, ReadsAndWritesNothing)
{
    EXPECT_EQ(call().output, "") << "what the routine wrote to standard output";
    EXPECT_EQ(call().error, "") << "what the routine wrote to standard error";
    EXPECT_FALSE(call().inputRead) << "the routine took bytes from standard input";
    EXPECT_EQ(call().environmentReads, 0U) << "calls of getenv made by the routine";
}

INSTANTIATE_TEST_SUITE_P(Calls, EveryRoutine, testing::ValuesIn(kRoutineCalls),
                         caseName<RoutineCall>);

}  // namespace
