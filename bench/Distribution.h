#pragma once
// A figure's distribution over a benchmark's iterations: its median, its 99th percentile and its longest,
// reported as the counters <name>_median, <name>_p99 and <name>_max. A budget on the p99 holds the figure to
// what nearly every iteration does, one on the longest bounds the rare outlier (a virtual processor taken away
// by the host, say) without letting a single one fail the row.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace plexo::bench {

class Distribution
{
public:
    void Add(double value) { values.push_back(value); }

    /** The value below which the fraction `p` (0 to 1) of the values lie, interpolated between ranks; 0 when
        there are none. */
    double Quantile(double p) const
    {
        if (values.empty())
            return 0.0;
        auto sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const double rank = std::clamp(p, 0.0, 1.0) * static_cast<double>(sorted.size() - 1);
        const auto below = static_cast<std::size_t>(std::floor(rank));
        const auto above = std::min(below + 1, sorted.size() - 1);
        return sorted[below] + (sorted[above] - sorted[below]) * (rank - static_cast<double>(below));
    }

    double Longest() const { return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end()); }

    /** Sets <name>_median, <name>_p99 and <name>_max. */
    void Report(benchmark::State& state, const std::string& name) const
    {
        state.counters[name + "_median"] = Quantile(0.5);
        state.counters[name + "_p99"] = Quantile(0.99);
        state.counters[name + "_max"] = Longest();
    }

private:
    std::vector<double> values;
};

} // namespace plexo::bench
