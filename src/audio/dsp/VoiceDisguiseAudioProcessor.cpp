/*
 * Lowers channel 0 through the pitch engine, mixes in a repeat that feeds back, and writes the
 * mono result over at most two channels. A successful prepareToPlay must come first; until then
 * processBlock takes over the on/off property but leaves the audio untouched. Chunks go through
 * processFn, and Run serves both the active and the fading case, carrying writeIndex from one
 * chunk to the next.
 */
#include "audio/dsp/VoiceDisguiseAudioProcessor.h"

#include "audio/dsp/VoiceEffectSupport.h"

VoiceDisguiseAudioProcessor::VoiceDisguiseAudioProcessor(VoiceDisguiseInfo& info, plexo::WarmUps* warmUps)
    : FxBase("Voice Disguise"), onReader(info.on), engine(warmUps)
{
    addParameter(new FxParameter("Semitones", [](float) {})); // the pitch is fixed
    setLatencySamples(PitchShiftEngine::frameSize);
    plexo::FeedBypass(onReader, *this);
}

VoiceDisguiseAudioProcessor::~VoiceDisguiseAudioProcessor() = default;

void VoiceDisguiseAudioProcessor::prepareToPlay(double fs, int blockSize)
{
    // The negated test also refuses a NaN rate; an earlier preparation then stays in force.
    if (!(fs > 0.0) || blockSize <= 0)
        return;
    setPlayConfigDetails(2, 2, fs, blockSize);
    engine.SetPendingPitch(disguisePitch);
    // Only a block larger than any warmed before costs a warm-up: 512 then 256 warms once, a later
    // 1024 again.
    if (blockSize > warmedBlockSize)
    {
        engine.WarmFor(blockSize);
        warmedBlockSize = blockSize;
    }
    engine.ApplyPendingPitch();
    plexo::ShapeCleared(work, 1, blockSize);
    const int length = static_cast<int>(fs);
    repeatDistance = static_cast<int>(0.1 * fs);
    plexo::ShapeCleared(line, 2, length);
    lineLength = length;
    writeIndex = 0;
    FxBase::SetSampleRate(fs);
    FxBase::SetBlockSize(static_cast<uint32_t>(blockSize));
}

void VoiceDisguiseAudioProcessor::UpdateParameters() { plexo::UpdateReaders(ReadersOf(*this)); }

bool VoiceDisguiseAudioProcessor::IsAtRest() const noexcept
{
    // A pending reprime counts as unrest because the clearing needs one more pass through
    // ProcessBypassed.
    return FxBase::IsAtRest() && !plexo::AnyReaderPending(ReadersOf(*this)) && !reprime;
}

void VoiceDisguiseAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    UpdateParameters();
    if (buffer.getNumChannels() < 1 || work.getNumSamples() == 0 || lineLength == 0)
        return;
    plexo::ForEachChunk(buffer, work.getNumSamples(), [this](juce::AudioBuffer<float>& chunk) { processFn(chunk); });
}

template <bool fading>
void VoiceDisguiseAudioProcessor::Run(juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    float* shifted = work.getWritePointer(0);
    engine.Process(buffer.getReadPointer(0), shifted, n);

    float* mem = line.getWritePointer(0);
    int w = writeIndex;
    for (int i = 0; i < n; ++i)
    {
        // Adding lineLength keeps the left side of % from going negative. At 48 kHz with w = 100
        // this reads 48000 + 100 - 4800 = 43300.
        const int r = (lineLength + w - repeatDistance) % lineLength;
        const float y = mem[r];
        const float x = shifted[i];
        // A single 1.0 from the engine gives 0.8 now, 0.2 one distance later and 0.04 after two,
        // as the line stores 1.0, then 0.2.
        shifted[i] = x + 0.2f * (y - x);
        mem[w] = x + 0.2f * y;
        if (++w == lineLength)
            w = 0;
    }
    writeIndex = w;

    const int channels = std::min(2, buffer.getNumChannels());
    if (!fading)
    {
        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom(ch, 0, shifted, n);
        return;
    }
    plexo::FadeSteps fade(fadeControl);
    float* data[2] = { buffer.getWritePointer(0), buffer.getWritePointer(channels - 1) };
    for (int i = 0; i < n; ++i)
    {
        const float g = fade.Next();
        for (int ch = 0; ch < channels; ++ch)
            data[ch][i] = data[ch][i] * g + shifted[i] * (1.0f - g);
    }
    // The gain goes back to fadeControl before AdvanceFade runs, and the next chunk continues from
    // it.
    fade.Store();
    AdvanceFade(0);
}

void VoiceDisguiseAudioProcessor::ProcessActive(juce::AudioBuffer<float>& buffer) { Run<false>(buffer); }
void VoiceDisguiseAudioProcessor::ProcessFading(juce::AudioBuffer<float>& buffer) { Run<true>(buffer); }

void VoiceDisguiseAudioProcessor::ProcessBypassed(juce::AudioBuffer<float>&)
{
    if (!reprime)
        return;
    reprime = false;
    engine.Reprime();
    line.clear();
    writeIndex = 0;
}

void VoiceDisguiseAudioProcessor::SetBypassMode(BypassMode mode)
{
    FxBase::SetBypassMode(mode);
    if (mode == Bypassed)
        reprime = true;
}
