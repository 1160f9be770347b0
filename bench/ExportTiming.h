#pragma once
// One timed export for the benchmarks: the exporter's own thread runs it, the caller waits for the end.

#include "recording/AudioExporter.h"

#include <chrono>

namespace plexo::bench {

/** Exports `source` to `target` (deleted first) and waits until the exporter is idle again; the seconds it
    took, or a negative figure when nothing was written. */
inline double TimeOneExport(AudioExporter& exporter, const juce::File& source, const juce::File& target, bool normalise)
{
    target.deleteFile();
    const auto t0 = std::chrono::steady_clock::now();
    exporter.Export({ { juce::StringArray(source.getFullPathName()), target.getFullPathName(), normalise } });
    while (exporter.state.load() != AudioExporter::Idle)
        juce::Thread::sleep(1);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return target.existsAsFile() ? seconds : -seconds;
}

} // namespace plexo::bench
