/*
 * Feeds channel 0 through the pitch engine into a scratch buffer and writes the result, or a fade
 * between it and the dry signal, over the first two channels. Pitch takes two paths: the parameter
 * only records a pending value, while the record's slot records and applies it. Blocks are cut to
 * the scratch buffer's length, so prepareToPlay has to come before any shifting.
 */
#include "audio/dsp/PitchShiftAudioProcessor.h"

#include "audio/dsp/VoiceEffectSupport.h"

namespace {
float SafeSemitones(float v) noexcept
{
    return plexo::SafeEffectValue(v, -plexo::EffectLaws::semitonesMax, plexo::EffectLaws::semitonesMax, 7.0f);
}
} // namespace

PitchShiftAudioProcessor::PitchShiftAudioProcessor(PitchShiftInfo& info, plexo::WarmUps* warmUps)
    : FxBase("Pitch Shifter"), engine(warmUps), onReader(info.on), semitonesReader(info.semitones)
{
    addParameter(new FxParameter("Semitones", [this](float x) {
        // Only recorded, since applying can allocate inside SoundTouch and may wait for the
        // engine.
        engine.SetPendingPitch(plexo::EffectLaws::SemitonesFromNormalised(
            plexo::SafeEffectValue(x, 0.0f, 1.0f, plexo::EffectLaws::NormalisedFromSemitones(7.0f))));
    }));
    setLatencySamples(PitchShiftEngine::frameSize);
    plexo::FeedBypass(onReader, *this);
    plexo::FeedParameter(semitonesReader, *this, 1,
                         [](float v) { return plexo::EffectLaws::NormalisedFromSemitones(SafeSemitones(v)); });

    // The pitch change itself happens here, on the record's thread: it allocates inside SoundTouch.
    engine.SetPendingPitch(SafeSemitones(info.semitones.Get()));
    engine.ApplyPendingPitch();
    // Record first, then apply. If a warm-up holds the engine, the apply returns at once and the
    // warm-up picks up the recorded pitch when it ends.
    semitonesSlot = info.semitones.Changed.connect([this](float v) {
        engine.SetPendingPitch(SafeSemitones(v));
        engine.ApplyPendingPitch();
    });
}

PitchShiftAudioProcessor::~PitchShiftAudioProcessor() = default;

void PitchShiftAudioProcessor::prepareToPlay(double fs, int blockSize)
{
    if (!(fs > 0.0) || blockSize <= 0)
        return;
    setPlayConfigDetails(2, 2, fs, blockSize);
    plexo::ShapeCleared(work, 1, blockSize);
    // Only a larger block needs new warming: after 512, a prepare for 256 skips it and one for
    // 1024 runs it again. With a queue, the engine puts out silence until the warm-up is done.
    if (blockSize > warmedBlockSize)
    {
        engine.WarmFor(blockSize);
        warmedBlockSize = blockSize;
    }
    FxBase::SetSampleRate(fs);
    FxBase::SetBlockSize(static_cast<uint32_t>(blockSize));
}

void PitchShiftAudioProcessor::UpdateParameters() { plexo::UpdateReaders(ReadersOf(*this)); }

bool PitchShiftAudioProcessor::IsAtRest() const noexcept
{
    // A waiting re-prime needs one more bypassed block to carry it out, so the effect is not at
    // rest before that.
    return FxBase::IsAtRest() && !plexo::AnyReaderPending(ReadersOf(*this)) && !reprime;
}

void PitchShiftAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    UpdateParameters();
    if (buffer.getNumChannels() < 1 || work.getNumSamples() == 0)
        return;
    // Run writes as many samples to work as it is given, so a block longer than the prepared size
    // must be split or it would overrun the buffer.
    plexo::ForEachChunk(buffer, work.getNumSamples(), [this](juce::AudioBuffer<float>& chunk) { processFn(chunk); });
}

template <bool fading>
void PitchShiftAudioProcessor::Run(juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    float* shifted = work.getWritePointer(0);
    // The shifted voice goes to work rather than in place, because the fade still needs the dry
    // samples.
    engine.Process(buffer.getReadPointer(0), shifted, n);
    plexo::FadeSteps fade(fadeControl);
    const int channels = std::min(2, buffer.getNumChannels());
    // With one channel both pointers are the same, and the loops below stop after the first.
    float* data[2] = { buffer.getWritePointer(0), buffer.getWritePointer(channels - 1) };
    for (int i = 0; i < n; ++i)
    {
        if (fading)
        {
            const float g = fade.Next();
            for (int ch = 0; ch < channels; ++ch)
                data[ch][i] = data[ch][i] * g + shifted[i] * (1.0f - g);
        }
        else
        {
            for (int ch = 0; ch < channels; ++ch)
                data[ch][i] = shifted[i];
        }
    }
    if (fading)
    {
        fade.Store();
        AdvanceFade(0);
    }
}

void PitchShiftAudioProcessor::ProcessActive(juce::AudioBuffer<float>& buffer) { Run<false>(buffer); }
void PitchShiftAudioProcessor::ProcessFading(juce::AudioBuffer<float>& buffer) { Run<true>(buffer); }

void PitchShiftAudioProcessor::ProcessBypassed(juce::AudioBuffer<float>&)
{
    if (reprime)
    {
        // If the engine is held or busy, it remembers the request itself, so the flag can be
        // cleared either way.
        engine.Reprime();
        reprime = false;
    }
}

void PitchShiftAudioProcessor::SetBypassMode(BypassMode mode)
{
    FxBase::SetBypassMode(mode);
    // Only noted here; the next bypassed block does the work, dropping the old audio inside the
    // engine.
    if (mode == Bypassed)
        reprime = true;
}
