// The effects popover follows the edited pad: on every change of `padBeingEdited` it unbinds the old pad's 18
// effect settings from its plates and six switches and binds the new pad's (its plates then show the new
// values). Target: under 2 % of a 16.7 ms frame, posting no message to the message thread.
//
// The relink itself is synchronous and posts nothing. The JUCE widgets whose shown value changes (knobs,
// switches, labels) each announce their internal juce::Value through an AsyncUpdater, so a burst of relinks
// leaves at most one coalesced notice per such widget waiting; `message_batches_waiting` counts what waits
// after the whole run (dispatched in batches), not per relink.
//
// budget: BM_RelinkPad percent_of_frame < 2 %

#include "pads/TaloPlexoKadraPads.h"
#include "ui/pads/EffectsPopover.h"

#include "BenchmarkMain.h"
#include <juce_events/juce_events.h>

namespace juce {
// JUCE's own: dispatches one batch of pending messages, false when none was waiting.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace {

int DispatchPending()
{
    int batches = 0;
    while (juce::dispatchNextMessageOnSystemQueue(true) && batches < 1000)
        ++batches;
    return batches;
}

void BM_RelinkPad(benchmark::State& state)
{
    TaloPlexoKadraPads pads;
    pads.StartUp();
    // Two pads with different settings, so every plate control moves at each relink.
    for (int i : { 5, 9 })
    {
        auto& pad = pads.GetPad(i);
        pad.mode.Set(KadraPad::ModeType::Effects);
        const float v = i == 5 ? 0.2f : 0.8f;
        pad.reverbOn.Set(i == 5);
        pad.reverbMix.Set(v);
        pad.echoDelay.Set(v);
        pad.echoOn.Set(i == 9);
        pad.robotMix.Set(v);
        pad.distortionIntensity.Set(v);
        pad.pitchShiftSemitones.Set(i == 5 ? -3.0f : 5.0f); // the pitch display changes too
        pad.reverbModel.Set(i == 5 ? 0.0f : 1.0f);
    }
    EffectsPopover popover(pads);
    pads.padBeingEdited.Set(5);
    DispatchPending();

    int round = 0;
    for (auto _ : state)
        pads.padBeingEdited.Set(++round % 2 == 0 ? 5 : 9);

    state.counters["message_batches_waiting"] = double(DispatchPending());
    // Per relink as a share of a 60 Hz frame (16.7 ms): the target is below 2.
    state.counters["percent_of_frame"] =
        benchmark::Counter(0.0167 / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    pads.padBeingEdited.Set(-1);
}

} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    benchmark::RegisterBenchmark("BM_RelinkPad", BM_RelinkPad)->Unit(benchmark::kMicrosecond);
    return plexo::bench::RunBenchmarks(argc, argv);
}
