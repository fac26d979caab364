#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

// The routines timed here, as the program defines them.
void swapMaxToEnd(std::vector<int>& n);
void swapMaxToEnd(int* n, int arraySize);

namespace {

// The same random values for every contender at a given size.
const std::vector<int>& randomValues(std::int64_t size)
{
    static std::map<std::int64_t, std::vector<int>> made;
    std::vector<int>& values = made[size];
    if (values.empty()) {
        std::mt19937 random(20261220);
        std::uniform_int_distribution<int> value;
        values.resize(static_cast<std::size_t>(size));
        std::generate(values.begin(), values.end(), [&] { return value(random); });
    }
    return values;
}

// Runs one contender over a fresh copy of the values; every pass goes over
// the whole sequence whatever order the previous passes left it in.
template <typename MaxToEnd>
void timeMaxToEnd(benchmark::State& state, MaxToEnd maxToEnd)
{
    std::vector<int> n = randomValues(state.range(0));
    for (auto _ : state) {
        maxToEnd(n);
        benchmark::DoNotOptimize(n.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void vectorForm(benchmark::State& state)
{
    timeMaxToEnd(state, [](std::vector<int>& n) { swapMaxToEnd(n); });
}

void arrayForm(benchmark::State& state)
{
    timeMaxToEnd(state,
                 [](std::vector<int>& n) { swapMaxToEnd(n.data(), static_cast<int>(n.size())); });
}

void standardLibrary(benchmark::State& state)
{
    timeMaxToEnd(state, [](std::vector<int>& n) {
        std::iter_swap(std::max_element(n.begin(), n.end()), n.end() - 1);
    });
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(10)->Arg(4096)->Arg(std::int64_t{1} << 20)->Arg(std::int64_t{1} << 24);
}

BENCHMARK(vectorForm)->Apply(sizes);
BENCHMARK(arrayForm)->Apply(sizes);
BENCHMARK(standardLibrary)->Apply(sizes);

}  // namespace
