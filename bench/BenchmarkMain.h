#pragma once
// The one way our benchmark programs run their cases. A case that ends with an error (SkipWithError) makes
// the program exit with 1 after every case ran, and so does a run in which no case matched the filter: a
// figure that did not come out cannot pass unnoticed.

#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace plexo::bench {

/** Passes everything to the display reporter the command line chose and notes the runs that failed. */
class FailureNotingReporter final : public benchmark::BenchmarkReporter
{
public:
    FailureNotingReporter() : inner(benchmark::CreateDefaultDisplayReporter()) {}

    bool ReportContext(const Context& context) override { return inner->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (run.error_occurred)
                failures.push_back(run.benchmark_name() + ": " + run.error_message);
        inner->ReportRuns(runs);
    }
    void Finalize() override { inner->Finalize(); }

    std::vector<std::string> failures;

private:
    std::unique_ptr<benchmark::BenchmarkReporter> inner;
};

/** Ends a case that cannot run, from before its timing loop, saying why. The loop still starts (and runs no
    iteration): a case that returned before it would report no iterations beside repetitions that report
    theirs, and Google Benchmark aborts the whole program when it sums up repetitions of unequal counts. */
inline void SkipCase(benchmark::State& state, const char* why)
{
    state.SkipWithError(why);
    for ([[maybe_unused]] auto _ : state)
    {
    }
}

/** Runs the cases the command line selects; the program's exit code. */
inline int RunBenchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    FailureNotingReporter reporter;
    const auto ran = benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const auto& failure : reporter.failures)
        std::cerr << "benchmark failed: " << failure << '\n';
    if (ran == 0)
        std::cerr << "no benchmark ran\n";
    return ran == 0 || !reporter.failures.empty() ? 1 : 0;
}

} // namespace plexo::bench

#define PLEXO_BENCHMARK_MAIN()                             \
    int main(int argc, char** argv)                         \
    {                                                       \
        return plexo::bench::RunBenchmarks(argc, argv);     \
    }
