// A knob drag repaints its plate at pointer rate: each effect plate painted whole, with its knobs, labels and
// artwork, at the popover's 821 x 245 by the software renderer. Target: under half a 16.7 ms frame.
//
// budget: BM_PlatePaint percent_of_half_frame < 100 %

#include "ui/plates/EchoPlate.h"
#include "ui/plates/MegaPhonePlate.h"
#include "ui/plates/PitchShiftPlate.h"
#include "ui/plates/ReverbPlate.h"
#include "ui/plates/RobotPlate.h"
#include "ui/plates/VoiceDisguisePlate.h"

#include "JuceBenchmarkMain.h"

#include <functional>
#include <memory>

namespace {

template <typename Plate>
void PaintPlate(benchmark::State& state, const std::function<void(Plate&, int)>& turn)
{
    Plate plate;
    plate.setSize(821, 245);
    juce::Image canvas(juce::Image::ARGB, 821, 245, true, juce::SoftwareImageType());
    int round = 0;
    for (auto _ : state)
    {
        turn(plate, round++); // a knob moves between frames, as under a drag
        juce::Graphics g(canvas);
        plate.paintEntireComponent(g, true);
    }
    // Per frame as a share of half a 60 Hz frame (8.35 ms): the target is below 100.
    state.counters["percent_of_half_frame"] =
        benchmark::Counter(0.00835 / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

double Sweep(int round)
{
    return double(round % 100) / 100.0;
}

} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    benchmark::RegisterBenchmark("BM_PlatePaint/reverb", [](benchmark::State& s) {
        PaintPlate<ReverbPlate>(s, [](ReverbPlate& p, int r) { p.lowCutKnob.setValue(Sweep(r)); });
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PlatePaint/echo", [](benchmark::State& s) {
        PaintPlate<EchoPlate>(s, [](EchoPlate& p, int r) { p.levelKnob.setValue(Sweep(r)); });
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PlatePaint/pitch_shift", [](benchmark::State& s) {
        PaintPlate<PitchShiftPlate>(s, [](PitchShiftPlate& p, int r) { p.fineKnob.setValue(24.0 * Sweep(r) - 12.0); });
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PlatePaint/megaphone", [](benchmark::State& s) {
        PaintPlate<MegaPhonePlate>(s, [](MegaPhonePlate& p, int r) { p.knob.setValue(Sweep(r)); });
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PlatePaint/robot", [](benchmark::State& s) {
        PaintPlate<RobotPlate>(s, [](RobotPlate& p, int r) { p.knob.setValue(double(r % 3)); });
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PlatePaint/voice_disguise", [](benchmark::State& s) {
        PaintPlate<VoiceDisguisePlate>(s, [](VoiceDisguisePlate& p, int r) { p.voiceDisguise.on.Set(r % 2 == 0); });
    })->Unit(benchmark::kMillisecond);
    return plexo::bench::RunBenchmarks(argc, argv);
}
