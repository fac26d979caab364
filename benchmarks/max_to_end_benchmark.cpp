// Times both forms of swapMaxToEnd against std::max_element + std::iter_swap
// and ends with the comparison: each form's time relative to the standard
// library's, and how far that ratio spreads from round to round.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// The routines timed here, as the program defines them.
void swapMaxToEnd(std::vector<int>& n);
void swapMaxToEnd(int* n, int arraySize);

namespace {

void vectorForm(std::vector<int>& n) { swapMaxToEnd(n); }

void arrayForm(std::vector<int>& n) { swapMaxToEnd(n.data(), static_cast<int>(n.size())); }

void standardLibrary(std::vector<int>& n)
{
    std::iter_swap(std::max_element(n.begin(), n.end()), n.end() - 1);
}

// From a few cache lines to far beyond the last-level cache.
constexpr std::array<std::int64_t, 4> kSizes = {10, 4096, std::int64_t{1} << 20,
                                                std::int64_t{1} << 24};
const std::array<const char*, kSizes.size()> kSizeNames = {"10", "4,096", "2^20", "2^24"};

constexpr int kRounds = 16;
constexpr double kMinSecondsPerCase = 0.05;

// The same random values for every contender at a given size, in the order
// the max-to-end operation leaves them, so that every pass sees the same
// sequence.
std::vector<int>& sharedValues(std::int64_t size)
{
    static std::map<std::int64_t, std::vector<int>> made;
    std::vector<int>& values = made[size];
    if (values.empty()) {
        std::mt19937 random(20261220);
        std::uniform_int_distribution<int> value;
        values.resize(static_cast<std::size_t>(size));
        std::generate(values.begin(), values.end(), [&] { return value(random); });
        std::iter_swap(std::max_element(values.begin(), values.end()), values.end() - 1);
    }
    return values;
}

// A template on the contender, so that the compiler can inline its call as
// it would in a caller of its own.
template <void (*maxToEnd)(std::vector<int>&)>
void timeMaxToEnd(benchmark::State& state)
{
    std::vector<int>& n = sharedValues(state.range(0));
    for (auto _ : state) {
        maxToEnd(n);
        benchmark::DoNotOptimize(n.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

struct Contender {
    const char* name;
    void (*time)(benchmark::State& state);
};

// The standard library's pair comes last: the others are measured against it.
const std::array<Contender, 3> kContenders = {{
    {"vector form", timeMaxToEnd<vectorForm>},
    {"array form", timeMaxToEnd<arrayForm>},
    {"standard library", timeMaxToEnd<standardLibrary>},
}};
constexpr std::size_t kStandardLibrary = kContenders.size() - 1;

// Seconds per pass, for each contender and size, one entry per round.
using Timings = std::array<std::array<std::vector<double>, kSizes.size()>, kContenders.size()>;

// Keeps each run's time per pass instead of printing it.
class Recorder : public benchmark::BenchmarkReporter {
public:
    explicit Recorder(Timings& timings) : timings_(timings) {}

    bool ReportContext(const Context& /*context*/) override { return true; }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) {
                continue;
            }
            const auto* const contender =
                std::find_if(kContenders.begin(), kContenders.end(), [&](const Contender& each) {
                    return run.run_name.function_name == each.name;
                });
            const auto* const size =
                std::find(kSizes.begin(), kSizes.end(), std::stoll(run.run_name.args));
            timings_.at(static_cast<std::size_t>(contender - kContenders.begin()))
                .at(static_cast<std::size_t>(size - kSizes.begin()))
                .push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
        }
    }

private:
    Timings& timings_;
};

// The value below which the given share of the values lies, interpolated.
double quantile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    const double position = share * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(position);
    const std::size_t above = std::min(below + 1, values.size() - 1);
    const double fraction = position - static_cast<double>(below);
    return values[below] + fraction * (values[above] - values[below]);
}

double median(const std::vector<double>& values) { return quantile(values, 0.5); }

// Cases left out by a --benchmark_filter show as "-".
std::string itemsPerSecond(std::int64_t size, const std::vector<double>& seconds)
{
    if (seconds.empty()) {
        return "-";
    }
    std::ostringstream text;
    text << std::fixed << std::setprecision(2) << static_cast<double>(size) / median(seconds) / 1e9
         << " G/s";
    return text.str();
}

// A form's time over the standard library's in the same round: the median of
// these ratios over the rounds, and their middle half.
std::string ratio(const std::vector<double>& form, const std::vector<double>& standard)
{
    std::vector<double> ratios;
    for (std::size_t round = 0; round < std::min(form.size(), standard.size()); ++round) {
        ratios.push_back(form[round] / standard[round]);
    }
    if (ratios.empty()) {
        return "-";
    }
    std::ostringstream text;
    text << std::fixed << std::setprecision(2) << median(ratios) << " (" << quantile(ratios, 0.25)
         << "-" << quantile(ratios, 0.75) << ")";
    return text.str();
}

std::string compiler()
{
#if defined(__clang__)
    std::string name = "clang++ " __clang_version__;
#else
    std::string name = "g++ " __VERSION__;
#endif
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

std::string processor()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    const std::string key = "model name";
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.compare(0, key.size(), key) == 0) {
            return line.substr(line.find(':') + 2);
        }
    }
    return "unknown processor";
}

void printTable(std::ostream& out, const Timings& timings)
{
    const benchmark::CPUInfo& cpu = benchmark::CPUInfo::Get();
    out << compiler() << ", " << BENCHMARK_FLAGS << ", on " << processor() << " (" << cpu.num_cpus
        << " CPUs at " << std::fixed << std::setprecision(1) << cpu.cycles_per_second / 1e9
        << " GHz):\n\n";

    out << "| Elements | vector form | array form | standard library"
        << " | vector / std | array / std |\n"
        << "|---:|---:|---:|---:|---:|---:|\n";
    const auto& standard = timings[kStandardLibrary];
    for (std::size_t size = 0; size < kSizes.size(); ++size) {
        out << "| " << kSizeNames.at(size);
        for (std::size_t contender = 0; contender < kContenders.size(); ++contender) {
            out << " | " << itemsPerSecond(kSizes.at(size), timings.at(contender).at(size));
        }
        for (std::size_t form = 0; form < kStandardLibrary; ++form) {
            out << " | " << ratio(timings.at(form).at(size), standard.at(size));
        }
        out << " |\n";
    }

    out << "\nItems per second: the median over " << kRounds
        << " rounds. Ratio: the form's time over the standard library's in the same round,\n"
           "the median over the rounds and, in brackets, their middle half; below 1 is faster.\n";
}

}  // namespace

int main(int argc, char** argv)
{
    // Within each round, the cases run in random order, so that the
    // machine's drift falls on every contender alike.
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> arguments(argv, argv + argc);
    arguments.insert(arguments.begin() + 1, interleaving.data());
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) {
        return 1;
    }

    for (const Contender& contender : kContenders) {
        benchmark::internal::Benchmark* const cases =
            benchmark::RegisterBenchmark(contender.name, contender.time);
        for (const std::int64_t size : kSizes) {
            cases->Arg(size);
        }
        cases->MinTime(kMinSecondsPerCase);
    }

    Timings timings;
    Recorder recorder(timings);
    std::cerr << "Timing " << kRounds << " rounds of " << kContenders.size() * kSizes.size()
              << " cases; round";
    for (int round = 1; round <= kRounds; ++round) {
        benchmark::RunSpecifiedBenchmarks(&recorder);
        std::cerr << ' ' << round << std::flush;
    }
    std::cerr << "\n\n";

    printTable(std::cout, timings);
    benchmark::Shutdown();
    return 0;
}
