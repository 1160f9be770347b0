// The mixer graph per 64-sample block at 48 kHz (budget 1333 us): seven input strips, the stream mix and six
// mixes (49 stereo strips), seven mix-minus outputs and every selector of the render, voice effects off.
// Reported against the budget with every control settled and with every control ramping; the idle voice
// chains (effects present, all off) with sound in and with silence in. The whole quiet console through
// Mixer::Process (no device, silence, nothing moving) with every block rendered in full (rest_shortcut:0) and
// as it runs, where blocks of silence at rest are written as silence (rest_shortcut:1).
//
// budget: BM_Mixer block_us < 1333

#include "JuceBenchmarkMain.h"

#include "../tests/mixer/MixerNeighbours.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int block = 64;
constexpr double budgetUs = 1e6 * block / 48000.0;

struct Rig : plexo::test::MixerNeighbours
{
    explicit Rig(bool voiceEffects, bool silent = false) : MixerNeighbours(block)
    {
        mixer = MakeMixer();
        for (int s = 0; s < plexo::kNumInputSlots; ++s)
        {
            auto& v = inputs[static_cast<size_t>(s)];
            v.resize(block);
            for (int i = 0; i < block; ++i)
                v[static_cast<size_t>(i)] = silent ? 0.0f : 0.1f * std::sin(0.01f * static_cast<float>((s + 1) * i));
            table[static_cast<size_t>(s)] = v.data();
        }
        for (size_t p = 0; p < outputs.size(); ++p)
            outputs[p].setSize(2, block);
        for (size_t k = 0; k < 4; ++k)
            pairs.headphones[k] = &outputs[k];
        pairs.virtual1 = &outputs[4];
        pairs.virtual2 = &outputs[5];
        pairs.stream = &outputs[6];
        pairs.monitor = &outputs[7];

        // As a device start leaves it: own channels with direct monitoring and the ducking key.
        for (int k = 0; k < 4; ++k)
        {
            mixer->ownChannels[static_cast<size_t>(k)] = k;
            mixer->strips.at(static_cast<MixerChannelTypePlexo>(k))->directMonitor.Set(true);
        }
        mixer->duckingKeyBuffer = &mixer->GetStreamMix().strips.at(kDeviceChannel1)->muteOutput;
        for (auto& [type, strip] : mixer->strips)
        {
            strip->EnableDuckerFunction(type != kDeviceChannel1);
            strip->SetEffectsEnable(voiceEffects && plexo::IsDeviceChannel(type));
        }
    }

    void Block()
    {
        mixer->RenderChannels(table.data(), block);
        mixer->RenderHeadphoneMix(pairs, block);
        mixer->RenderMeters(block);
        mixer->RenderOutputs(pairs, block);
    }

    /** Moves every control to the other of two settings, so that all of them ramp for the next blocks. */
    void Flip()
    {
        flipped = !flipped;
        for (auto& [mix, bus] : mixer->buses)
            for (auto& [type, strip] : bus->strips)
            {
                strip->level.Set(flipped ? 0.5f : 0.8f);
                strip->mute.Set(flipped && type == kSoundsChannel);
            }
        for (auto& [type, strip] : mixer->strips)
            strip->inputGain.Set(flipped ? 0.7f : 0.9f);
        mixerPads.censor.Set(flipped);
        mixerPads.backChannel.Set(flipped);
        mixerPads.trashTalk.Set(flipped);
        mixer->playbackToOutputs.Set(!flipped);
        mixer->headphoneLevel.level.Set(flipped ? 0.6f : 0.9f);
        mixer->monitorLevel.level.Set(flipped ? 0.6f : 0.9f);
        auto& stream = mixer->GetStreamMix();
        stream.strips.at(kDeviceChannel1)->solo.Set(flipped);
        mixer->mixMinus[4]->crossfade.Set(flipped);
    }

    std::unique_ptr<Mixer> mixer;
    std::array<std::vector<float>, plexo::kNumInputSlots> inputs;
    std::array<const float*, plexo::kNumInputSlots> table {};
    std::array<juce::AudioBuffer<float>, 8> outputs;
    Mixer::OutputPairs pairs;
    bool flipped = false;
};

void Report(benchmark::State& state)
{
    state.counters["block_us"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["budget_pct"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6 * budgetUs / 100.0,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Settled(benchmark::State& state, bool voiceEffects, bool silent = false)
{
    Rig rig(voiceEffects, silent);
    for (int i = 0; i < 2000; ++i)
        rig.Block();
    for (auto _ : state)
    {
        rig.Block();
        benchmark::DoNotOptimize(rig.outputs[6].getReadPointer(0));
    }
    Report(state);
}

void BM_MixerGraphSettled(benchmark::State& state) { Settled(state, false); }

void BM_MixerGraphSettledVoiceChainIdle(benchmark::State& state) { Settled(state, true); }

void BM_MixerGraphSettledVoiceChainIdleSilent(benchmark::State& state) { Settled(state, true, true); }

void BM_MixerGraphRamping(benchmark::State& state)
{
    Rig rig(false);
    for (int i = 0; i < 2000; ++i)
        rig.Block();
    int n = 0;
    for (auto _ : state)
    {
        // Every 8 blocks (long before a 4 ms ramp settles) the controls move again; the setting itself is
        // the message thread's work and is not timed.
        if (n++ % 8 == 0)
        {
            state.PauseTiming();
            rig.Flip();
            state.ResumeTiming();
        }
        rig.Block();
        benchmark::DoNotOptimize(rig.outputs[6].getReadPointer(0));
    }
    Report(state);
}

void BM_MixerProcessQuiet(benchmark::State& state)
{
    Rig rig(true, true);
    rig.mixer->restShortcut.store(state.range(0) != 0);
    for (int i = 0; i < 2000; ++i)
        rig.mixer->Process(nullptr, nullptr, block);
    for (auto _ : state)
        benchmark::DoNotOptimize(rig.mixer->Process(nullptr, nullptr, block));
    Report(state);
}

} // namespace

BENCHMARK(BM_MixerProcessQuiet)->ArgName("rest_shortcut")->Arg(0)->Arg(1);
BENCHMARK(BM_MixerGraphSettled);
BENCHMARK(BM_MixerGraphSettledVoiceChainIdle);
BENCHMARK(BM_MixerGraphSettledVoiceChainIdleSilent);
BENCHMARK(BM_MixerGraphRamping);

PLEXO_BENCHMARK_MAIN_WITH_JUCE();
