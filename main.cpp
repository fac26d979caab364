// Shows the max-to-end operation on a fixed vector and a fixed array of ints.

#include <csignal>
#include <cstddef>
#include <iostream>
#include <iterator>
#include <vector>

// The max-to-end operation: the first of the largest elements changes places
// with the last element, which may be itself. n holds fewer than 2^31
// elements; an empty vector is left as it is.
void swapMaxToEnd(std::vector<int>& n);
// The same over the first arraySize ints at n, which must all be there; an
// arraySize below 1 leaves them as they are.
void swapMaxToEnd(int* n, int arraySize);
// pos1 and pos2 are positions inside arr.
void swapArrayValues(int* arr, int pos1, int pos2);

int main()
{
    // A write into a pipe whose reader has gone then fails like any other
    // failed write, rather than end the program with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);

    std::vector<int> vnums = {2, 4, 6, 10, 7, 5, 3, 1, 0, 8};
    int anums[] = {0, 1, 2, 3, 4, 10, 6, 7, 8, 5};

    swapMaxToEnd(vnums);
    swapMaxToEnd(anums, static_cast<int>(std::size(anums)));

    // Each line is flushed as soon as it is complete.
    std::cout << "The largest vector value is " << vnums.back() << std::endl;
    std::cout << "The largest array value is " << anums[std::size(anums) - 1] << std::endl;

    std::cout << "Vector values after swapMaxToEnd() are: ";
    for (const int value : vnums) {
        std::cout << value << ", ";
    }
    std::cout << std::endl;

    std::cout << "Array values after swapMaxToEnd() are:  ";
    for (const int value : anums) {
        std::cout << value << ", ";
    }
    std::cout << std::endl;

    return 0;
}

void swapMaxToEnd(std::vector<int>& n)
{
    if (n.empty()) {
        return;
    }

    // Positions are ints, as in the array form; the vector counts and
    // indexes with its own unsigned size type.
    const auto element = [&n](int position) -> int& {
        return n[static_cast<std::size_t>(position)];
    };

    int biggestSoFar = element(0);
    int positionOfBiggest = 0;
    for (int x = 1; static_cast<std::size_t>(x) < n.size(); ++x) {
        if (element(x) > biggestSoFar) {
            biggestSoFar = element(x);
            positionOfBiggest = x;
        }
    }

    const int temp = element(positionOfBiggest);
    element(positionOfBiggest) = n.back();
    n.back() = temp;
}

void swapMaxToEnd(int* n, int arraySize)
{
    if (arraySize < 1) {
        return;
    }

    int biggestSoFar = n[0];
    int positionOfBiggest = 0;
    for (int x = 1; x < arraySize; ++x) {
        if (n[x] > biggestSoFar) {
            biggestSoFar = n[x];
            positionOfBiggest = x;
        }
    }

    const int last = arraySize - 1;
    const int temp = n[positionOfBiggest];
    n[positionOfBiggest] = n[last];
    n[last] = temp;
}

void swapArrayValues(int* arr, int pos1, int pos2)
{
    const int tmp = arr[pos1];
    arr[pos1] = arr[pos2];
    arr[pos2] = tmp;
}
