#pragma once
// main() for benchmark programs whose code needs JUCE's message manager (timers, the message thread).

#include "BenchmarkMain.h"

#include <juce_events/juce_events.h>

#define PLEXO_BENCHMARK_MAIN_WITH_JUCE()                         \
    int main(int argc, char** argv)                               \
    {                                                             \
        juce::ScopedJuceInitialiser_GUI juceInitialiser;          \
        return plexo::bench::RunBenchmarks(argc, argv);           \
    }
