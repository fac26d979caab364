// The tables of the routines' tests: routines_cases.h says what a row of
// each holds.

#include "routines_cases.h"

#include <limits>

// Supplies the data that drives the parameterised tests: each table becomes one test suite's
// parameters, and each of its rows runs once through each test of that suite. Rows hold either
// plain values, with the input beside the result expected, or captureless lambdas that make the
// call themselves. In the swapMaxToEnd rows the first of several equal largest values trades
// places with the last element of the count, so 5, 1, 5, 2 becomes 2, 1, 5, 5. The extern
// declarations in the header give these constants external linkage, without which the tests could
// not link to them.
const std::string kVectorForm = "the vector form of swapMaxToEnd";
// Both names are copied into the tables below while those are initialised, so they have to stay
// defined above them.
const std::string kArrayForm = "the array form of swapMaxToEnd";
// __FILE__ expands to the path of the file it is written in, so this has to be defined beside the
// tables.
const char* const kRoutinesCasesFile = __FILE__;

namespace {

constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

// 100,000 zeros but for a 1 at position: positions past any 16-bit integer.
std::vector<int> longZerosWithAOneAt(std::size_t position)
{
    // The position must be below 100000, as the indexing below is unchecked.
    std::vector<int> values(100000);
    values[position] = 1;
    return values;
}

}  // namespace

// In the order GoogleTest runs them: where a fault breaks several cases, the
// first to fail is the one that names it.
const std::vector<MaxToEndCase> kMaxToEndCases = {
    {{"OneElementStays"}, {7}, 1, {7}},
    {{"LargestFirstMovesToTheEnd"}, {9, 1, 2}, 3, {2, 1, 9}},
    {{"LargestAtPosition1Moves"}, {1, 9, 3, 4, 5, 6}, 6, {1, 6, 3, 4, 5, 9}},
    {{"LargestAtPosition2Moves"}, {1, 2, 9, 4, 5, 6}, 6, {1, 2, 6, 4, 5, 9}},
    {{"LargestAtPosition3Moves"}, {1, 2, 3, 9, 5, 6}, 6, {1, 2, 3, 6, 5, 9}},
    {{"LargestAtPosition4Moves"}, {1, 2, 3, 4, 9, 6}, 6, {1, 2, 3, 4, 6, 9}},
    {{"LargestAlreadyLastStays"}, {1, 2, 3}, 3, {1, 2, 3}},
    {{"FirstOfRepeatedLargestMoves"}, {5, 1, 5, 2}, 4, {2, 1, 5, 5}},
    {{"FirstOfRepeatedLargestMovesWhereverItStands"}, {1, 5, 2, 5, 3}, 5, {1, 3, 2, 5, 5}},
    {{"LargestFirstAndLastExchangesEqualValues"}, {7, 3, 7}, 3, {7, 3, 7}},
    {{"AllEqualStay"}, {4, 4, 4}, 3, {4, 4, 4}},
    {{"NegativesCompareAsSigned"}, {-3, -1, -2}, 3, {-3, -2, -1}},
    {{"IntExtremesCompareAsSigned"}, {kIntMax, kIntMin}, 2, {kIntMin, kIntMax}},
    // Neighbours that no float tells apart, and whose sum no int holds.
    {{"NeighbouringLargeIntsCompareExactly"},
     {kIntMax - 1, kIntMax, kIntMax - 2},
     3,
     {kIntMax - 1, kIntMax - 2, kIntMax}},
    {{"ElementsPastTheCountAreLeftAlone"}, {1, 9, 3, 4}, 3, {1, 3, 9, 4}},
    {{"LargerValuePastTheCountIsIgnored"}, {1, 2, 3, 99}, 3, {1, 2, 3, 99}},
    {{"EveryPositionIsExamined"},
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 3},
     12,
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 3, 11}},
    {{"LargestPast16BitPositionsMoves"},
     longZerosWithAOneAt(70000),
     100000,
     longZerosWithAOneAt(99999)},
    {{"DriverVector"}, {2, 4, 6, 10, 7, 5, 3, 1, 0, 8}, 10, {2, 4, 6, 8, 7, 5, 3, 1, 0, 10}},
};

// The arrays are null: any access at all would fault.
const std::vector<EmptySequenceCall> kEmptySequenceCalls = {
    {{"VectorWithoutStorage"},
     kVectorForm,
     [] {
         std::vector<int> n;
         counted::swapMaxToEnd(n);
         return n.empty() && n.data() == nullptr;
     }},
    {{"VectorWithStorage"},
     kVectorForm,
     [] {
         std::vector<int> n;
         n.reserve(8);
         // Taken before the call, so that a move to other storage shows even where the capacity
         // stays 8.
         const int* const storage = n.data();
         counted::swapMaxToEnd(n);
         return n.empty() && n.capacity() == 8 && n.data() == storage;
     }},
    {{"ArrayOfCount0"},
     kArrayForm,
     [] {
         // There is nothing to compare afterwards: the row fails only if the call does not return
         // normally.
         counted::swapMaxToEnd(nullptr, 0);
         return true;
     }},
    {{"ArrayOfCountMinus1"},
     kArrayForm,
     [] {
         counted::swapMaxToEnd(nullptr, -1);
         return true;
     }},
    {{"ArrayOfTheSmallestIntCount"},
     kArrayForm,
     [] {
         // Subtracting 1 from this count overflows an int, so the routine has to test the count
         // before it computes a last position.
         counted::swapMaxToEnd(nullptr, kIntMin);
         return true;
     }},
};

// Both bounds are inclusive, and low must not exceed high, as std::uniform_int_distribution
// requires.
const std::vector<RandomRange> kRandomRanges = {
    {{"ZeroOrOne"}, 0, 1},
    {{"FromMinusThreeToThree"}, -3, 3},
    {{"AnyInt"}, kIntMin, kIntMax},
};

// Without spare room, any growth at all has to move the storage.
const std::vector<VectorStorage> kVectorStorages = {{{"WithoutSpareRoom"}, 0},
                                                    {{"WithSpareRoom"}, 61}};

const std::vector<FormCall> kFormCalls = {
    {{"VectorForm"}, kVectorForm, [](std::vector<int>& n) { counted::swapMaxToEnd(n); }},
    {{"ArrayForm"},
     kArrayForm,
     [](std::vector<int>& n) { counted::swapMaxToEnd(n.data(), static_cast<int>(n.size())); }},
};

// SetUp rejects a row whose positions fall outside its array or whose two lists differ in length.
// The row with equal positions matters to an exchange done in place by exclusive or, which would
// turn the 3 into 0.
const std::vector<SwapValuesCase> kSwapValuesCases = {
    {{"ExchangesTwoPositions"}, {1, 2, 3, 4}, 1, 3, {1, 4, 3, 2}},
    {{"ExchangesTheSameWhateverTheOrder"}, {1, 2, 3, 4}, 3, 1, {1, 4, 3, 2}},
    {{"ExchangesFirstAndLast"}, {1, 2, 3, 4}, 0, 3, {4, 2, 3, 1}},
    {{"EqualPositionsLeaveTheArray"}, {1, 2, 3, 4}, 2, 2, {1, 2, 3, 4}},
    {{"OneElementStays"}, {kIntMin}, 0, 0, {kIntMin}},
    {{"LargeIntsExchangeWithoutOverflow"},
     {kIntMax, kIntMin, kIntMax - 1},
     0,
     2,
     {kIntMax - 1, kIntMin, kIntMax}},
};

// These call the routines directly rather than through counted, since sideEffectsOf reads the
// allocation count before and after the call itself. The array has four elements, so the count 4
// and the positions 1 and 3 stay inside it.
const std::vector<RoutineCall> kRoutineCalls = {
    {{"VectorForm"}, [](std::vector<int>& vector, int* /*array*/) { swapMaxToEnd(vector); }},
    {{"VectorFormOnAnEmptyVector"},
     [](std::vector<int>& /*vector*/, int* /*array*/) {
         // Built within the measured span, so an allocation here would be charged to the routine.
         std::vector<int> empty;  // which takes no storage
         swapMaxToEnd(empty);
     }},
    {{"ArrayForm"}, [](std::vector<int>& /*vector*/, int* array) { swapMaxToEnd(array, 4); }},
    {{"ArrayFormWithACountBelowOne"},
     [](std::vector<int>& /*vector*/, int* array) { swapMaxToEnd(array, 0); }},
    {{"SwapArrayValues"},
     [](std::vector<int>& /*vector*/, int* array) { swapArrayValues(array, 1, 3); }},
};
