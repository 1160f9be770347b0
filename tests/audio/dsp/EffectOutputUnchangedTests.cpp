// The voice effects whose inner loops were reworked for speed still sound as they did. Each effect runs a
// fixed script (off, on, settings changed while it plays and while it is off, off for longer than its
// filters take to settle, on again) over a speech-like signal in blocks of uneven sizes, and its output is
// held to the recorded output of the earlier code in tests/fixtures/effects/: the difference stays at least
// 100 dB below the signal (the reworked loops are bit-identical; the margin is for filter memories brought up
// to date when an effect comes back on).
//
// PLEXO_WRITE_EFFECT_GOLDENS=1 rewrites the recordings from the code as it stands; only for a deliberate
// change of sound.

#include "audio/dsp/CReverb.h"
#include "audio/dsp/DelayAudioProcessor.h"
#include "audio/dsp/MegaphoneAudioProcessor.h"

#include "Fixtures.h"
#include "VoiceProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using namespace plexo::test;

/** One step of a script: at `at` samples, `change` is applied to the effect's record. */
struct ScriptStep
{
    int at;
    std::function<void()> change;
};

/** Voice-like input: a gliding tone with noise, in bursts with silent gaps (so tails ring into silence),
    and silence from `quietFrom` to `quietTo`, long enough for the effects' filters to come to rest. */
std::vector<float> SpeechLike(int channel, int length, int quietFrom, int quietTo)
{
    juce::Random r(17 + channel);
    std::vector<float> v(static_cast<size_t>(length));
    double phase = 0.0;
    for (int i = 0; i < length; ++i)
    {
        phase += 2.0 * juce::MathConstants<double>::pi * (180.0 + 60.0 * std::sin(i / 3000.0)) / testRate;
        const bool burst = (i / 2500) % 3 != 2 && (i < quietFrom || i >= quietTo);
        const float tone = 0.35f * static_cast<float>(std::sin(phase + channel));
        v[static_cast<size_t>(i)] = burst ? tone + 0.1f * (2.0f * r.nextFloat() - 1.0f) : 0.0f;
    }
    return v;
}

/** Runs the script in blocks of 128, 64, 37 and 128 samples in turn (the chain's sizes and an odd one). */
template <typename P>
juce::AudioBuffer<float> RunScript(P& effect, int scriptLength, const std::vector<ScriptStep>& steps,
                                   int quietFrom = 0, int quietTo = 0)
{
    const auto left = SpeechLike(0, scriptLength, quietFrom, quietTo);
    const auto right = SpeechLike(1, scriptLength, quietFrom, quietTo);
    juce::AudioBuffer<float> all(2, scriptLength);
    all.copyFrom(0, 0, left.data(), scriptLength);
    all.copyFrom(1, 0, right.data(), scriptLength);
    juce::MidiBuffer midi;
    constexpr int sizes[] = { 128, 64, 37, 128 };
    size_t next = 0;
    int k = 0;
    for (int start = 0; start < scriptLength;)
    {
        int len = std::min(sizes[k++ % 4], scriptLength - start);
        while (next < steps.size() && steps[next].at <= start)
            steps[next++].change();
        if (next < steps.size())
            len = std::min(len, steps[next].at - start);
        juce::AudioBuffer<float> block(all.getArrayOfWritePointers(), 2, start, len);
        effect.processBlock(block, midi);
        start += len;
    }
    return all;
}

juce::File RecordingFile(const char* name) { return Fixture("effects").getChildFile(juce::String(name) + ".f32"); }

void CheckAgainstRecording(const char* name, const juce::AudioBuffer<float>& out)
{
    const juce::File file = RecordingFile(name);
    if (std::getenv("PLEXO_WRITE_EFFECT_GOLDENS") != nullptr)
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream stream(file);
        ASSERT_TRUE(stream.openedOk());
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                stream.writeFloat(out.getSample(ch, i)); // little-endian
        return;
    }
    juce::MemoryBlock data;
    ASSERT_TRUE(file.loadFileAsData(data)) << file.getFullPathName();
    ASSERT_EQ(data.getSize(), sizeof(float) * 2u * static_cast<size_t>(out.getNumSamples()));
    juce::MemoryInputStream stream(data, false);
    double error = 0.0, energy = 0.0;
    int differing = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            const double want = stream.readFloat();
            const double got = out.getSample(ch, i);
            ASSERT_TRUE(std::isfinite(got)) << name << " channel " << ch << " sample " << i;
            differing += got != want ? 1 : 0;
            error += (got - want) * (got - want);
            energy += want * want;
        }
    ASSERT_GT(energy, 0.0);
    const double db = error > 0.0 ? 10.0 * std::log10(error / energy) : -400.0;
    EXPECT_LE(db, -100.0) << name << ": " << differing << " samples differ";
    ::testing::Test::RecordProperty(std::string(name) + "_difference_db", std::to_string(db));
}

TEST(EffectOutputUnchanged, Reverb)
{
    ReverbInfo info;
    CReverb reverb(info);
    reverb.prepareToPlay(testRate, 128);
    // A bypass fade takes about 6600 samples; the input is silent from 8000 to 26000, and the send filters
    // at an 80 Hz corner come to rest about 11 500 samples into it.
    const std::vector<ScriptStep> steps {
        { 1000, [&] { info.on.Set(true); } },
        { 2600, [&] { info.mix.Set(1.0f); } },
        { 4100, [&] { info.model.Set(0.0f); } }, // the smallest room: the shortest combs
        { 5300, [&] { info.lowCut.Set(80.0f); } },
        { 6000, [&] { info.on.Set(false); } },
        { 14000, [&] { info.highCut.Set(9000.0f); } }, // changed while bypassed
        { 15000, [&] { info.model.Set(0.8f); } },
        { 24000, [&] { info.on.Set(true); } }, // back on in silence, the voice follows
    };
    CheckAgainstRecording("reverb", RunScript(reverb, 30000, steps, 8000, 26000));
}

// The banks run a block in stretches four samples wide with a one-sample tail; one sample at a time runs the
// tail alone, in the order of the one-sample form. Both agree bit for bit, also once the comb indices have
// wrapped around the memories (after 65 536 samples) and for the shortest combs, and so do banks kept to four
// lanes where the processor could run eight.
TEST(EffectOutputUnchanged, ReverbBanksAgreeWhateverTheBlockSize)
{
    for (float model : { 0.0f, 0.8f })
    {
        ReverbInfo info;
        info.model.Set(model);
        info.mix.Set(1.0f);
        CReverb wide(info), narrow(info), fourLanes(info);
        fourLanes.UseWideVectors(false);
        wide.prepareToPlay(testRate, 128);
        narrow.prepareToPlay(testRate, 128);
        fourLanes.prepareToPlay(testRate, 128);
        info.on.Set(true);
        RunThrough(wide, Silence(), 128); // the fades end at different blocks; silence leaves no trace
        RunThrough(narrow, Silence(), 1);
        RunThrough(fourLanes, Silence(), 128);
        const auto input = Noise(80000, 0.3f, 9);
        const auto a = RunThrough(wide, input, 131);
        const auto b = RunThrough(narrow, input, 1);
        const auto c = RunThrough(fourLanes, input, 131);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
            {
                ASSERT_EQ(a.getSample(ch, i), b.getSample(ch, i)) << "model " << model << " channel " << ch << " sample " << i;
                ASSERT_EQ(c.getSample(ch, i), b.getSample(ch, i)) << "four lanes, model " << model << " channel " << ch
                                                                  << " sample " << i;
            }
    }
}

TEST(EffectOutputUnchanged, Echo)
{
    EchoInfo info;
    DelayAudioProcessor echo(info);
    echo.prepareToPlay(testRate, 128);
    const std::vector<ScriptStep> steps {
        { 0, [&] { info.delay.Set(0.0f); } }, // 2400 samples
        { 2500, [&] { info.on.Set(true); } }, // never on before: its filters ran on their own corners
        { 4000, [&] { info.decay.Set(1.0f); } },
        { 5200, [&] { info.delay.Set(0.0123f); } }, // between two samples
        { 7000, [&] { info.on.Set(false); } },      // the input is silent from 8000 to 26000
        { 15000, [&] { info.lowCut.Set(300.0f); } },
        { 22000, [&] { info.on.Set(true); } },
        { 24000, [&] { info.highCut.Set(2000.0f); } },
        { 27000, [&] { info.on.Set(false); } },
        { 29000, [&] { info.on.Set(true); } },
    };
    CheckAgainstRecording("echo", RunScript(echo, 30000, steps, 8000, 26000));
}

TEST(EffectOutputUnchanged, Megaphone)
{
    DistortionInfo info;
    MegaphoneAudioProcessor megaphone(info);
    megaphone.prepareToPlay(testRate, 128);
    const std::vector<ScriptStep> steps {
        { 500, [&] { info.on.Set(true); } },
        { 5000, [&] { info.intensity.Set(1.0f); } },
        { 8000, [&] { info.intensity.Set(0.1f); } },
        { 10000, [&] { info.on.Set(false); } },
        { 14000, [&] { info.on.Set(true); } },
    };
    CheckAgainstRecording("megaphone", RunScript(megaphone, 16000, steps));
}

} // namespace
