// The tables of the routines' tests (routines_test.cpp), each a list of
// rows, one test for each row and each test of its suite: to add a case,
// add a row to its table in routines_cases.cpp. The tables are a file of
// their own, which compiles in a moment, so that a row added costs the
// test command little more than an edit of main.cpp.
#pragma once

#include "machinery/row.h"

#include <cstddef>
#include <string>
#include <vector>

// The routines under test, as the program defines them.
void swapMaxToEnd(std::vector<int>& n);
void swapMaxToEnd(int* n, int arraySize);
void swapArrayValues(int* arr, int pos1, int pos2);

// The routines as the tests call them in the watch, each call counting what
// the routine itself allocates (routines_test.cpp).
namespace counted {
void swapMaxToEnd(std::vector<int>& n);
void swapMaxToEnd(int* n, int arraySize);
void swapArrayValues(int* arr, int pos1, int pos2);
}  // namespace counted

// The forms of swapMaxToEnd, as a failure names them.
extern const std::string kVectorForm;
extern const std::string kArrayForm;

// The file of the tables, where the failure of a misnamed row points.
extern const char* const kRoutinesCasesFile;

// A sequence, of the first count values of an array, and the values that
// both forms must leave, as many as the array's: those past the count
// stay as they were.
struct MaxToEndCase : Row {
    std::vector<int> array;
    int count;  // how many elements of array, from the first, make the sequence
    std::vector<int> expected;
};
extern const std::vector<MaxToEndCase> kMaxToEndCases;

// A call on an empty sequence, which must leave it as it is; true if it did.
struct EmptySequenceCall : Row {
    std::string who;
    bool (*leavesItAsItIs)();
};
extern const std::vector<EmptySequenceCall> kEmptySequenceCalls;

// Random values from a range, many of them equal where the range is short.
struct RandomRange : Row {
    int low;
    int high;
};
extern const std::vector<RandomRange> kRandomRanges;

// How much room past its elements a vector's storage has.
struct VectorStorage : Row {
    std::size_t spareRoom;
};
extern const std::vector<VectorStorage> kVectorStorages;

// A form of swapMaxToEnd, called on a vector and its storage.
struct FormCall : Row {
    std::string who;
    void (*call)(std::vector<int>& n);
};
extern const std::vector<FormCall> kFormCalls;

// An array, two positions inside it, and the values that swapArrayValues
// must leave, as many as the array's.
struct SwapValuesCase : Row {
    std::vector<int> array;
    int pos1;
    int pos2;
    std::vector<int> expected;
};
extern const std::vector<SwapValuesCase> kSwapValuesCases;

// A call of a routine, and with it one of its branches, on a vector and an
// array that hold 3, 9, 1, 4.
struct RoutineCall : Row {
    void (*call)(std::vector<int>& vector, int* array);
};
extern const std::vector<RoutineCall> kRoutineCalls;
