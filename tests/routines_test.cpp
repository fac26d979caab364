// Unit tests of the routines. Every call of a routine runs in the watch, so
// that a call which crashes, exits, stops or hangs fails the test that made
// it, with a message that says how.

#include "checks.h"
#include "machinery/allocation_count.h"
#include "machinery/calls.h"
#include "machinery/failures.h"
#include "machinery/places.h"
#include "machinery/routine_calls.h"
#include "machinery/stream_places.h"
#include "machinery/watch.h"
#include "routines_cases.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

// Each call of a routine counts what the routine itself allocates
// (machinery/routine_calls.h).
namespace counted {

void swapMaxToEnd(std::vector<int>& n)
{
    callCounted([&n] { ::swapMaxToEnd(n); });
}

void swapMaxToEnd(int* n, int arraySize)
{
    callCounted([n, arraySize] { ::swapMaxToEnd(n, arraySize); });
}

void swapArrayValues(int* arr, int pos1, int pos2)
{
    callCounted([arr, pos1, pos2] { ::swapArrayValues(arr, pos1, pos2); });
}

}  // namespace counted

namespace {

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

// A sequence as a failure shows it.
std::string printed(const std::vector<int>& values) { return testing::PrintToString(values); }

// A row of a table, as a failure names it when the row itself is wrong.
template <typename Case>
std::string rowOf(const char* table, const Case& testCase)
{
    return "the row " + testCase.name + " of " + table + " in tests/routines_cases.cpp";
}

// A row of kMaxToEndCases holds as many expected values as array values,
// and a count from 1 to their number; an empty sequence has a table of its
// own.
class SwapMaxToEnd : public testing::TestWithParam<MaxToEndCase> {
protected:
    void SetUp() override
    {
        const MaxToEndCase& row = GetParam();
        ASSERT_PRED_FORMAT2(
            Same{rowOf("kMaxToEndCases", row) + " is wrong: the count of its expected values"},
            row.expected.size(), row.array.size());
        ASSERT_PRED_FORMAT1(Holds{rowOf("kMaxToEndCases", row) + " is wrong: its count is " +
                                  std::to_string(row.count) + ", where its array holds " +
                                  std::to_string(row.array.size()) + " values"},
                            row.count >= 1 &&
                                static_cast<std::size_t>(row.count) <= row.array.size());
    }
};

TEST_P(SwapMaxToEnd, VectorFormMovesTheFirstLargestValueToTheEnd)
{
    const MaxToEndCase& testCase = GetParam();
    // The whole array, cut down to the count: its storage holds exactly the
    // array, so the sanitizer sees a read past it, and the elements past the
    // count stay in that storage, past the vector's size.
    std::vector<int> n = testCase.array;
    n.resize(static_cast<std::size_t>(testCase.count));
    const std::string storage = n.capacity() > n.size()
                                    ? ", a vector of size " + std::to_string(n.size()) +
                                          " in storage for " + std::to_string(n.capacity()) +
                                          " ints: its size is its element count"
                                    : std::string();
    const std::string input = "on " + printed(n) + storage;
    const auto after = toldBy<int>({kVectorForm, input}, [&n] {
        counted::swapMaxToEnd(n);
        return n;
    });
    if (!after) {
        return;
    }
    const std::vector<int> expected(testCase.expected.begin(),
                                    testCase.expected.begin() + testCase.count);
    EXPECT_PRED_FORMAT2((Same{"the vector that " + kVectorForm + " left", input}), *after,
                        expected);
}

TEST_P(SwapMaxToEnd, ArrayFormMovesTheFirstLargestValueToTheEndOfItsCount)
{
    const MaxToEndCase& testCase = GetParam();
    ExactArray n(testCase.array);
    const std::string input =
        "on " + printed(testCase.array) + " with the count " + std::to_string(testCase.count);
    const auto after = toldBy<int>({kArrayForm, input}, [&n, &testCase] {
        counted::swapMaxToEnd(n.data(), testCase.count);
        return n.values();
    });
    if (after) {
        EXPECT_PRED_FORMAT2((Same{"the array that " + kArrayForm + " left", input}), *after,
                            testCase.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SwapMaxToEnd, testing::ValuesIn(kMaxToEndCases),
                         (RowNames{"kMaxToEndCases", kRoutinesCasesFile}));

class SwapMaxToEndOnAnEmptySequence : public testing::TestWithParam<EmptySequenceCall> {};

TEST_P(SwapMaxToEndOnAnEmptySequence, LeavesItAsItIs)
{
    const EmptySequenceCall& call = GetParam();
    const std::string input = "on the empty sequence of the row " + call.name;
    const auto left = toldBy<int>(
        {call.who, input}, [&call] { return std::vector<int>{call.leavesItAsItIs() ? 1 : 0}; });
    if (left) {
        EXPECT_PRED_FORMAT1((Holds{call.who + " changed the sequence, or its storage", input}),
                            left->front() != 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, SwapMaxToEndOnAnEmptySequence,
                         testing::ValuesIn(kEmptySequenceCalls),
                         (RowNames{"kEmptySequenceCalls", kRoutinesCasesFile}));

constexpr int kLongestRandom = 300;

// Defined after the table's tests, which GoogleTest then runs first, so that
// a fault that both catch is reported first by the case that names it.
class SwapMaxToEndAgreesWithTheStandardLibrary : public testing::TestWithParam<RandomRange> {};

TEST_P(SwapMaxToEndAgreesWithTheStandardLibrary, OnRandomSequencesOfUpTo300Elements)
{
    const RandomRange& range = GetParam();
    std::mt19937 random(20261220);
    std::uniform_int_distribution<int> value(range.low, range.high);
    std::vector<std::vector<int>> sequences;
    for (int length = 1; length <= kLongestRandom; ++length) {
        sequences.emplace_back(static_cast<std::size_t>(length));
        std::generate(sequences.back().begin(), sequences.back().end(),
                      [&] { return value(random); });
    }

    // Both forms on every sequence, in one call of the watch; what each
    // left, one after the other.
    const auto left =
        toldBy<int>({"swapMaxToEnd", "in both forms, on " + std::to_string(kLongestRandom) +
                                         " random sequences of the row " + range.name},
                    [&sequences] {
                        std::vector<int> values;
                        for (const std::vector<int>& sequence : sequences) {
                            std::vector<int> n = sequence;
                            ExactArray array(sequence);
                            counted::swapMaxToEnd(n);
                            counted::swapMaxToEnd(array.data(), static_cast<int>(sequence.size()));
                            const std::vector<int> arrayValues = array.values();
                            values.insert(values.end(), n.begin(), n.end());
                            values.insert(values.end(), arrayValues.begin(), arrayValues.end());
                        }
                        return values;
                    });
    if (!left) {
        return;
    }
    const std::string leftByTheVectorForm = "the sequence that " + kVectorForm + " left";
    const std::string leftByTheArrayForm = "the sequence that " + kArrayForm + " left";
    auto from = left->begin();
    for (const std::vector<int>& sequence : sequences) {
        const std::string input = "on the random sequence of length " +
                                  std::to_string(sequence.size()) + ", " + printed(sequence);
        std::vector<int> expected = sequence;
        std::iter_swap(std::max_element(expected.begin(), expected.end()), expected.end() - 1);
        const auto length = static_cast<std::ptrdiff_t>(expected.size());
        ASSERT_PRED_FORMAT1((Holds{"what the forms left ends early", input}),
                            left->end() - from >= 2 * length);
        ASSERT_PRED_FORMAT2((Same{leftByTheVectorForm, input}),
                            std::vector<int>(from, from + length), expected);
        ASSERT_PRED_FORMAT2((Same{leftByTheArrayForm, input}),
                            std::vector<int>(from + length, from + 2 * length), expected);
        from += 2 * length;
    }
}

INSTANTIATE_TEST_SUITE_P(Values, SwapMaxToEndAgreesWithTheStandardLibrary,
                         testing::ValuesIn(kRandomRanges),
                         (RowNames{"kRandomRanges", kRoutinesCasesFile}));

class SwapMaxToEndOnAVector : public testing::TestWithParam<VectorStorage> {
protected:
    static std::vector<int> vectorOf(std::vector<int> values)
    {
        const VectorStorage& storage = GetParam();
        values.reserve(values.size() + storage.spareRoom);
        return values;
    }
};

// A vector's size, capacity and the place of its storage.
struct VectorShape {
    std::size_t size;
    std::size_t capacity;
    const int* storage;
};

TEST_P(SwapMaxToEndOnAVector, KeepsItsSizeCapacityAndStorage)
{
    std::vector<int> n = vectorOf({3, 9, 1});
    const std::size_t capacity = n.capacity();
    ASSERT_PRED_FORMAT2(Same{"the capacity of the vector as set up"}, capacity,
                        n.size() + GetParam().spareRoom);
    const int* const storage = n.data();

    const std::string theVector =
        "the vector { 3, 9, 1 }, with room for " + std::to_string(capacity) + " ints";
    const auto shape = toldBy<VectorShape>({kVectorForm, "on " + theVector}, [&n] {
        counted::swapMaxToEnd(n);
        return std::vector<VectorShape>{{n.size(), n.capacity(), n.data()}};
    });
    if (!shape) {
        return;
    }
    EXPECT_PRED_FORMAT2(Same{"the size of " + theVector}, shape->front().size, 3U);
    EXPECT_PRED_FORMAT2(Same{"the capacity of " + theVector}, shape->front().capacity, capacity);
    EXPECT_PRED_FORMAT2(Same{"the place of the storage of " + theVector}, shape->front().storage,
                        storage);
}

TEST_P(SwapMaxToEndOnAVector, ChangesOnlyTheVectorItIsHanded)
{
    // Two vectors alive at once, each at a place of its own: a routine that
    // kept reaching a vector of an earlier call would miss at least one.
    std::vector<int> first = vectorOf({9, 1, 2});
    std::vector<int> second = vectorOf({3, 8, 5, 4});

    const auto left = toldBy<int>(
        {kVectorForm, "on the vectors { 9, 1, 2 } and { 3, 8, 5, 4 }, one after the other"},
        [&first, &second] {
            counted::swapMaxToEnd(first);
            counted::swapMaxToEnd(second);
            std::vector<int> both = first;
            both.insert(both.end(), second.begin(), second.end());
            return both;
        });
    if (!left) {
        return;
    }
    EXPECT_PRED_FORMAT2(Same{"the vector { 9, 1, 2 }, handed to the first call"},
                        std::vector<int>(left->begin(), left->begin() + 3),
                        (std::vector<int>{2, 1, 9}));
    EXPECT_PRED_FORMAT2(Same{"the vector { 3, 8, 5, 4 }, handed to the second call"},
                        std::vector<int>(left->begin() + 3, left->end()),
                        (std::vector<int>{3, 4, 5, 8}));
}

INSTANTIATE_TEST_SUITE_P(Storage, SwapMaxToEndOnAVector, testing::ValuesIn(kVectorStorages),
                         (RowNames{"kVectorStorages", kRoutinesCasesFile}));

// Runs the call on a thread of its own, with a stack of the given size.
void onAStackOf(std::size_t bytes, const std::function<void()>& call)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, bytes);
    pthread_t thread{};
    const auto start = [](void* code) -> void* {
        (*static_cast<const std::function<void()>*>(code))();
        return nullptr;
    };
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): pthread hands on a plain pointer
    if (pthread_create(&thread, &attributes, start, const_cast<std::function<void()>*>(&call)) ==
        0) {
        pthread_join(thread, nullptr);
    }
    pthread_attr_destroy(&attributes);
}

constexpr int kMillion = 1000000;
constexpr std::size_t kSmallStack = std::size_t{256} << 10;

class SwapMaxToEndOnAMillionElements : public testing::TestWithParam<FormCall> {};

// One pass, whatever the count, in the stack that a few elements take: a
// call for each element would need more than a quarter of a MiB for a
// million of them.
TEST_P(SwapMaxToEndOnAMillionElements, RunsOnAStackOfAQuarterMiB)
{
    const FormCall& form = GetParam();
    const auto last = toldBy<int>({form.who, "on a million elements, a 1 and then zeros, on a "
                                             "thread with a stack of a quarter of a MiB"},
                                  [&form] {
                                      std::vector<int> n(kMillion);
                                      n.front() = 1;
                                      onAStackOf(kSmallStack, [&] { form.call(n); });
                                      return std::vector<int>{n.front(), n.back()};
                                  });
    if (last) {
        EXPECT_PRED_FORMAT2(
            Same{"the first and the last of a million elements, from a 1 and then zeros"}, *last,
            (std::vector<int>{0, 1}));
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, SwapMaxToEndOnAMillionElements, testing::ValuesIn(kFormCalls),
                         (RowNames{"kFormCalls", kRoutinesCasesFile}));

// A row of kSwapValuesCases holds as many expected values as array values,
// and two positions inside the array.
class SwapArrayValues : public testing::TestWithParam<SwapValuesCase> {
protected:
    void SetUp() override
    {
        const SwapValuesCase& row = GetParam();
        ASSERT_PRED_FORMAT2(
            Same{rowOf("kSwapValuesCases", row) + " is wrong: the count of its expected values"},
            row.expected.size(), row.array.size());
        const auto inside = [&row](int position) {
            return position >= 0 && static_cast<std::size_t>(position) < row.array.size();
        };
        ASSERT_PRED_FORMAT1(Holds{rowOf("kSwapValuesCases", row) + " is wrong: its positions are " +
                                  std::to_string(row.pos1) + " and " + std::to_string(row.pos2) +
                                  ", where its array holds " + std::to_string(row.array.size()) +
                                  " values"},
                            inside(row.pos1) && inside(row.pos2));
    }
};

TEST_P(SwapArrayValues, ExchangesTheElementsAtTheTwoPositionsOnly)
{
    const SwapValuesCase& testCase = GetParam();
    ExactArray arr(testCase.array);
    const std::string input = "on " + printed(testCase.array) + " with the positions " +
                              std::to_string(testCase.pos1) + " and " +
                              std::to_string(testCase.pos2);
    const auto after = toldBy<int>({"swapArrayValues", input}, [&arr, &testCase] {
        counted::swapArrayValues(arr.data(), testCase.pos1, testCase.pos2);
        return arr.values();
    });
    if (after) {
        EXPECT_PRED_FORMAT2((Same{"the array that swapArrayValues left", input}), *after,
                            testCase.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SwapArrayValues, testing::ValuesIn(kSwapValuesCases),
                         (RowNames{"kSwapValuesCases", kRoutinesCasesFile}));

// What a routine call did beside changing its sequence: the sequences are
// set up in the watched process beforehand, so that only what the routine
// itself does is seen.
Call sideEffectsOf(const RoutineCall& routineCall, const std::string& who)
{
    return callWatched(who, [&routineCall] {
        std::vector<int> vector = {3, 9, 1, 4};
        ExactArray array(vector);
        std::size_t allocations = 0;
        {
            const StreamPlaces places;
            const std::size_t before = allocationsSoFar().allocations;
            routineCall.call(vector, array.data());
            allocations = allocationsSoFar().allocations - before;
        }
        tellTheTest(allocations);
    });
}

// Every test calls the routine once, and fails at once where the call does
// not return.
class EveryRoutine : public testing::TestWithParam<RoutineCall> {
protected:
    void SetUp() override
    {
        call_ = sideEffectsOf(GetParam(), theRoutine());
        returned(call_, {theRoutine()});
    }

    [[nodiscard]] const Call& call() const { return call_; }

    // The routine of the row, as a failure names it, with its input, the
    // same for every row, so that one slip in several reads as one.
    static std::string theRoutine() { return "the routine, called on 3, 9, 1, 4,"; }

private:
    Call call_;
};

TEST_P(EveryRoutine, AllocatesNothing)
{
    if (!allocationsAreCounted()) {
        GTEST_SKIP() << kAllocationsNotCounted;
    }
    EXPECT_PRED_FORMAT2(Same{"the allocations that " + theRoutine() + " made"},
                        recordsIn<std::size_t>(call().told), std::vector<std::size_t>{0});
}

TEST_P(EveryRoutine, ReadsAndWritesNothing)
{
    const Accesses& accesses = call().accesses;
    EXPECT_PRED_FORMAT1((Holds{theRoutine() + " wrote to standard output" +
                                   atInTheProgram(accesses.firstOutputWrittenAt) + ":",
                               excerptOf(call().output)}),
                        call().output.empty());
    EXPECT_PRED_FORMAT1((Holds{theRoutine() + " wrote to standard error" +
                                   atInTheProgram(accesses.firstErrorWrittenAt) + ":",
                               excerptOf(call().error)}),
                        call().error.empty());
    EXPECT_PRED_FORMAT2((Same{"the bytes that " + theRoutine() + " took from standard input" +
                              atInTheProgram(accesses.firstInputTakenAt)}),
                        call().inputTaken, 0U);
    EXPECT_PRED_FORMAT2((Same{"the looks at the environment that " + theRoutine() + " made",
                              std::string("the first ") + accesses.firstEnvironmentRead +
                                  atInTheProgram(accesses.firstEnvironmentReadAt)}),
                        accesses.environmentReads, 0U);
    EXPECT_PRED_FORMAT2((Same{"the files that " + theRoutine() + " opened for reading",
                              std::string("the first ") + accesses.firstFileOpenedForReading +
                                  atInTheProgram(accesses.firstFileOpenedForReadingAt)}),
                        accesses.filesOpenedForReading, 0U);
    EXPECT_PRED_FORMAT2((Same{"the files that " + theRoutine() + " opened for writing",
                              std::string("the first ") + accesses.firstFileOpenedForWriting +
                                  atInTheProgram(accesses.firstFileOpenedForWritingAt)}),
                        accesses.filesOpenedForWriting, 0U);
}

INSTANTIATE_TEST_SUITE_P(Calls, EveryRoutine, testing::ValuesIn(kRoutineCalls),
                         (RowNames{"kRoutineCalls", kRoutinesCasesFile}));

}  // namespace
