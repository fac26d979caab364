// Times both forms of swapMaxToEnd against std::max_element + std::iter_swap,
// on values where a new largest value is rare and on values where it comes
// at random, and ends with the comparison: each form's time relative to the
// standard library's, and how far that ratio spreads from round to round.

#include "machinery/harness.h"

#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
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

struct Size {
    std::int64_t elements;
    const char* name;
};

// Values drawn uniformly from all ints: a new largest value comes ever more
// rarely, so the test for one is almost never true, and a branch on it is
// almost always predicted.
void fillRandom(std::vector<int>& values, std::mt19937& random)
{
    std::uniform_int_distribution<int> value;
    std::generate(values.begin(), values.end(), [&] { return value(random); });
}

// Each value is one above the largest so far or 0, by a fair coin: a new
// largest value at about half the positions, at random, where no branch
// predictor can follow.
void fillUnpredictable(std::vector<int>& values, std::mt19937& random)
{
    std::bernoulli_distribution newLargest(0.5);
    int largest = 0;
    std::generate(values.begin(), values.end(), [&] { return newLargest(random) ? ++largest : 0; });
}

struct Regime {
    const char* name;
    const char* description;
    void (*fill)(std::vector<int>& values, std::mt19937& random);
    std::vector<Size> sizes;
};

// Random values from a few cache lines to far beyond the last-level cache.
// Unpredictable ones at 4,096 elements, whose every pass sees the same
// sequence, short enough for a branch predictor to learn; and in and beyond
// the last-level cache, where it cannot.
const std::array<Regime, 2> kRegimes = {{
    {"random",
     "values drawn uniformly from all ints, so that a new largest value comes ever more rarely",
     fillRandom,
     {{10, "10"},
      {4096, "4,096"},
      {std::int64_t{1} << 20, "2^20"},
      {std::int64_t{1} << 24, "2^24"}}},
    {"unpredictable",
     "each value one above the largest so far or 0, by a fair coin, so that a new largest value "
     "comes at about half the positions, at random",
     fillUnpredictable,
     {{4096, "4,096"}, {std::int64_t{1} << 20, "2^20"}, {std::int64_t{1} << 24, "2^24"}}},
}};

constexpr int kRounds = 12;
constexpr double kMinSecondsPerCase = 0.05;

// The same values for every contender at a given regime and size, in the
// order the max-to-end operation leaves them, so that every pass sees the
// same sequence.
std::vector<int>& sharedValues(const Regime& regime, std::int64_t size)
{
    static std::map<std::pair<const Regime*, std::int64_t>, std::vector<int>> made;
    const auto key = std::make_pair(&regime, size);
    std::vector<int>& values = made[key];
    if (values.empty()) {
        std::mt19937 random(20261220);
        values.resize(static_cast<std::size_t>(size));
        regime.fill(values, random);
        std::iter_swap(std::max_element(values.begin(), values.end()), values.end() - 1);
    }
    return values;
}

// A template on the contender, so that the compiler can inline its call as
// it would in a caller of its own.
template <void (*maxToEnd)(std::vector<int>&)>
void timeMaxToEnd(benchmark::State& state, const Regime& regime)
{
    std::vector<int>& n = sharedValues(regime, state.range(0));
    for (auto _ : state) {
        maxToEnd(n);
        benchmark::DoNotOptimize(n.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

struct Contender {
    const char* name;
    void (*time)(benchmark::State& state, const Regime& regime);
};

// The standard library's pair comes last: the others are measured against it.
const std::array<Contender, 3> kContenders = {{
    {"vector form", timeMaxToEnd<vectorForm>},
    {"array form", timeMaxToEnd<arrayForm>},
    {"standard library", timeMaxToEnd<standardLibrary>},
}};
const Contender& kStandardLibrary = kContenders.back();

// Each contender is registered once for each regime, with a case for each
// of the regime's sizes, which the library reports as "name/size".
std::string benchmarkName(const Contender& contender, const Regime& regime)
{
    return std::string(contender.name) + "/" + regime.name;
}

std::string caseName(const Contender& contender, const Regime& regime, std::int64_t size)
{
    return benchmarkName(contender, regime) + "/" + std::to_string(size);
}

// Seconds per pass, for each case by its name, one entry per round.
using Timings = std::map<std::string, std::vector<double>>;

// None for a case that a --benchmark_filter left out.
const std::vector<double>& timingsOf(const Timings& timings, const Contender& contender,
                                     const Regime& regime, std::int64_t size)
{
    static const std::vector<double> none;
    const auto found = timings.find(caseName(contender, regime, size));
    return found == timings.end() ? none : found->second;
}

// Keeps each run's time per pass instead of printing it; main prints the
// run's context once, before the first round.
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
            timings_[run.run_name.function_name + "/" + run.run_name.args].push_back(
                run.real_accumulated_time / static_cast<double>(run.iterations));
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
// these ratios over the rounds, their middle half, and what that says in a
// word: faster or slower where the middle half lies below or above 1, level
// where it includes 1.
std::string ratio(const std::vector<double>& form, const std::vector<double>& standard)
{
    std::vector<double> ratios;
    for (std::size_t round = 0; round < std::min(form.size(), standard.size()); ++round) {
        ratios.push_back(form[round] / standard[round]);
    }
    if (ratios.empty()) {
        return "-";
    }
    // The word follows the middle half as printed, to two places.
    const auto printed = [](double value) { return std::round(value * 100) / 100; };
    const double low = printed(quantile(ratios, 0.25));
    const double high = printed(quantile(ratios, 0.75));
    const char* const verdict = high < 1 ? "faster" : low > 1 ? "slower" : "level";
    std::ostringstream text;
    text << std::fixed << std::setprecision(2) << median(ratios) << " (" << low << "-" << high
         << ") " << verdict;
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

// The processor's name and, where /proc/cpuinfo gives them, its family and
// model: processors of different generations can share one name, and a
// result measured on one need not hold on another.
std::string processor()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::map<std::string, std::string> field;
    // The first processor's fields, which end at the first empty line.
    for (std::string line; std::getline(cpuinfo, line) && !line.empty();) {
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            const std::string key = line.substr(0, line.find_last_not_of(" \t", colon - 1) + 1);
            field[key] = line.substr(std::min(colon + 2, line.size()));
        }
    }
    std::string name = field.count("model name") != 0 ? field["model name"] : "unknown processor";
    if (field.count("cpu family") != 0 && field.count("model") != 0) {
        name += " (family " + field["cpu family"] + ", model " + field["model"] + ")";
    }
    return name;
}

// The machine's busy time, over all its CPUs, and this process's own, when
// they were read; the machine's is negative where /proc/stat cannot be read.
struct CpuTime {
    double machineBusy = -1;  // seconds
    double own = 0;           // seconds
    std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now();
};

CpuTime cpuTimeNow()
{
    CpuTime time;
    // The first line sums every CPU's time since the machine started, in
    // clock ticks: user, nice, system, idle, iowait, irq, softirq, steal,
    // then the guests', which user and nice hold already.
    std::ifstream stat("/proc/stat");
    std::string cpu;
    std::array<double, 8> ticks{};
    if (stat >> cpu && cpu == "cpu") {
        for (double& field : ticks) {
            stat >> field;
        }
    }
    if (stat) {
        const double busy = ticks[0] + ticks[1] + ticks[2] + ticks[5] + ticks[6] + ticks[7];
        time.machineBusy = busy / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    rusage own{};
    getrusage(RUSAGE_SELF, &own);
    const auto seconds = [](const timeval& value) {
        return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_usec) / 1e6;
    };
    time.own = seconds(own.ru_utime) + seconds(own.ru_stime);
    return time;
}

// Other work on the machine as the benchmark ran shares its cores, caches
// and memory, and moves the loops' speeds apart: the standard library's
// loop of predicted branches far more than the routines' chain. It is the
// time that the machine's CPUs were busy over the run, less the
// benchmark's own, over the run's length: how many CPUs it kept busy, on
// average, which no more CPUs than the machine has can be. The benchmark
// keeps one busy itself; other work of a CPU's worth, or of an eighth of
// the CPUs where there are more, makes the machine busy.
void printConditions(std::ostream& out, const CpuTime& start, const CpuTime& end, int cpus)
{
    if (start.machineBusy < 0 || end.machineBusy < 0) {
        out << "The machine's busy time could not be read from /proc/stat, so whether other "
               "work ran beside the benchmark is not known.\n";
        return;
    }
    const double seconds = std::chrono::duration<double>(end.at - start.at).count();
    const double own = (end.own - start.own) / seconds;
    const double otherWork = std::max(0.0, (end.machineBusy - start.machineBusy) / seconds - own);
    const bool busy = otherWork >= std::max(1.0, cpus / 8.0);
    out << std::fixed << std::setprecision(1) << "The machine was " << (busy ? "busy" : "quiet")
        << " as the benchmark ran: other work kept about " << otherWork << " of its " << cpus
        << " CPUs busy beside the benchmark's own " << own << ", over " << seconds
        << " s, from the machine's busy time (/proc/stat) less the benchmark's (getrusage).\n";
    if (busy) {
        out << "Other work shared the processor with it, so the verdicts below describe this "
               "state of the machine rather than the processor; compare processors on a quiet "
               "machine.\n";
    }
}

void printTables(std::ostream& out, const Timings& timings, const CpuTime& start,
                 const CpuTime& end)
{
    const benchmark::CPUInfo& cpu = benchmark::CPUInfo::Get();
    out << compiler() << ", " << BENCHMARK_FLAGS << ", on " << processor() << ", " << cpu.num_cpus
        << " CPUs at " << std::fixed << std::setprecision(1) << cpu.cycles_per_second / 1e9
        << " GHz.\n";
    printConditions(out, start, end, cpu.num_cpus);

    for (const Regime& regime : kRegimes) {
        out << "\n"
            << regime.name << ": " << regime.description << ".\n\n"
            << "| Elements | vector form | array form | standard library"
            << " | vector / std | array / std |\n"
            << "|---:|---:|---:|---:|---:|---:|\n";
        for (const Size& size : regime.sizes) {
            out << "| " << size.name;
            for (const Contender& contender : kContenders) {
                out << " | "
                    << itemsPerSecond(size.elements,
                                      timingsOf(timings, contender, regime, size.elements));
            }
            const std::vector<double>& standard =
                timingsOf(timings, kStandardLibrary, regime, size.elements);
            for (const Contender& form : kContenders) {
                if (&form != &kStandardLibrary) {
                    out << " | "
                        << ratio(timingsOf(timings, form, regime, size.elements), standard);
                }
            }
            out << " |\n";
        }
    }

    out << "\nItems per second: each contender's own median over the " << kRounds
        << " rounds.\n"
           "Ratio: the form's time over the standard library's in the same round; the median of\n"
           "these ratios over the rounds and, in brackets, their middle half; below 1 is faster.\n"
           "Faster or slower: the form than the standard library, on this processor, where the\n"
           "middle half lies below or above 1; level where it includes 1.\n"
           "A ratio pairs the times of one round, so that the machine's drift from round to round\n"
           "cancels in it. The medians of the speeds do not pair them: where the drift is large,\n"
           "their quotient can differ from the ratio, and the ratio is the comparison.\n";
}

// Each contender is registered once for each regime, with a case for each
// of the regime's sizes.
void registerCases()
{
    for (const Regime& regime : kRegimes) {
        for (const Contender& contender : kContenders) {
            benchmark::internal::Benchmark* const timed = benchmark::RegisterBenchmark(
                benchmarkName(contender, regime).c_str(),
                [&contender, &regime](benchmark::State& state) { contender.time(state, regime); });
            for (const Size& size : regime.sizes) {
                timed->Arg(size.elements);
            }
            timed->MinTime(kMinSecondsPerCase);
        }
    }
}

// Asked only for the cases' names, the library prints them and times
// nothing: once is enough.
bool asksForTheList(const std::vector<char*>& arguments)
{
    return std::any_of(arguments.begin() + 1, arguments.end(), [](const char* given) {
        const std::string argument = given;
        return argument == "--benchmark_list_tests" || argument == "--benchmark_list_tests=true";
    });
}

// Times every case that the filter, if any, selects, in each round; false
// where it selects none, which the first round tells.
bool timeTheRounds(Recorder& recorder)
{
    // What the library has to say goes through this, so that a filter that
    // matches nothing is told of once, in the benchmark's own words.
    std::ostringstream libraryErrors;
    recorder.SetErrorStream(&libraryErrors);
    for (int round = 1; round <= kRounds; ++round) {
        const std::size_t cases = benchmark::RunSpecifiedBenchmarks(&recorder);
        if (round == 1 && cases == 0) {
            std::cerr << "No case matches the filter '" << benchmark::GetBenchmarkFilter()
                      << "'. Each case is named <contender>/<values>/<elements>/min_time:0.050,\n"
                         "with the element count in digits, such as 'array form/random/4096/'; "
                         "--benchmark_list_tests lists them.\n";
            return false;
        }
        std::cerr << libraryErrors.str();
        libraryErrors.str("");
        if (round == 1) {
            std::cerr << "Timed " << cases << " cases, in " << kRounds << " rounds; round";
        }
        std::cerr << ' ' << round << std::flush;
    }
    std::cerr << "\n\n";
    return true;
}

}  // namespace

// The benchmark's own entry point, which the linker calls in place of the
// program's main.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
int __wrap_main(int argc, char** argv)
{
    registerCases();
    // Within each round, the cases run in random order, so that the
    // machine's drift falls on every contender alike.
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> arguments(argv, argv + argc);
    arguments.insert(arguments.begin() + 1, interleaving.data());
    const bool listing = asksForTheList(arguments);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) {
        return 1;
    }
    Timings timings;
    Recorder recorder(timings);
    if (listing) {
        benchmark::RunSpecifiedBenchmarks(&recorder);
        benchmark::Shutdown();
        return 0;
    }

    // What the library says of the run, as its own reports begin: the
    // machine, its caches, the load average as it starts and any warning
    // about the conditions.
    benchmark::BenchmarkReporter::PrintBasicContext(&std::cout,
                                                    benchmark::BenchmarkReporter::Context());
    std::cout << std::endl;  // before the rounds, which take half a minute
    const CpuTime atStart = cpuTimeNow();
    const bool timed = timeTheRounds(recorder);
    if (timed) {
        printTables(std::cout, timings, atStart, cpuTimeNow());
    }
    benchmark::Shutdown();
    return timed ? 0 : 1;
}
