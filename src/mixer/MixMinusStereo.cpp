/*
 * Subtracts chosen channels from a finished bus on the audio thread. In the bus and solo forms,
 * channel numbers become entries of source, level and mute; each entry runs through its own ramped
 * stage, the stages add up in the accumulator, and that sum is taken out of the bus. The crossfade
 * form uses no stages: it subtracts the strip's own outputs and glides between two such
 * differences. All forms read what the bus holds, so it must be processed first. Gains persist
 * between blocks, and the at-rest queries compare them with their targets.
 */
#include "mixer/MixMinusStereo.h"

#include "audio/dsp/ChannelLevelControl.h"
#include "mixer/MixBus.h"
#include "mixer/StreamMix.h"

#include <algorithm>
#include <cmath>

namespace {

using Buffer = juce::AudioBuffer<float>;

/** A crossfade gain this close to its target has arrived: a float one-pole step stalls short of the target
    (near 1 at about 6e-5 for a 20 ms time constant), and a 1e-4 step is far below anything audible. */
constexpr float arrivedTolerance = 1.0e-4f;

int Samples(int n, const Buffer& b) noexcept { return std::min(n, b.getNumSamples()); }

// A mono buffer serves both sides: with one channel, c = 1 reads channel 0. The buffer needs at
// least one channel, or the index would be -1.
const float* ChannelOrFirst(const Buffer& b, int c) noexcept
{
    return b.getReadPointer(std::min(c, b.getNumChannels() - 1));
}

} // namespace

MixMinusSource::MixMinusSource(Property<double>& sampleRate) : smoother(sampleRate, 0.0f)
{
    // The level control of a strip: smoothing parameter 0.02, time constant 4 ms.
    smoother.SetSmoothingTime(0.02 / 5.0);
}

float MixMinusSource::TargetOf(float level, bool muted) noexcept
{
    // Written as "not greater" so that a level that is not a number also gives 0. A level of
    // 0.0005 gives 0, and 0.5 passes unchanged unless muted.
    return (muted || !(level > ChannelLevelControl::silentLevel)) ? 0.0f : level;
}

void MixMinusSource::Render(const Buffer& source, int n) noexcept
{
    n = std::max(0, Samples(Samples(n, source), buffer));
    if (n == 0 || buffer.getNumChannels() < 2)
        return;
    // Also covers a source without channels, which must not reach ChannelOrFirst.
    const bool sourceSilent = source.getNumChannels() == 0 || source.hasBeenCleared();
    // Exact equality works because the ramp below ends by assigning the target itself.
    if (gain == target)
    {
        if (target == 0.0f || sourceSilent)
        {
            // The cleared flag tells RenderEntries to leave this stage out of the sum.
            plexo::SilenceBuffer(buffer);
            return;
        }
        float* const* out = buffer.getArrayOfWritePointers();
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::copyWithMultiply(out[c], ChannelOrFirst(source, c), target, n);
        return;
    }

    // One-pole ramp: each sample moves the gain a fraction alpha of the way to the target. With
    // alpha 0.01, oneMinusAlpha 0.99, target 0.5 and gain 0, the first two gains are 0.005 and
    // 0.00995.
    const auto co = smoother.GetCoefficients();
    float g = gain;
    if (sourceSilent)
    {
        // The gain keeps moving under silence, so the stage can come to rest and a returning
        // source meets the gain it would have had.
        for (int i = 0; i < n; ++i)
            g = co.alpha * target + co.oneMinusAlpha * g;
        plexo::SilenceBuffer(buffer);
    }
    else
    {
        const float* in0 = ChannelOrFirst(source, 0);
        const float* in1 = ChannelOrFirst(source, 1);
        float* const* out = buffer.getArrayOfWritePointers();
        for (int i = 0; i < n; ++i)
        {
            g = co.alpha * target + co.oneMinusAlpha * g;
            out[0][i] = in0[i] * g;
            out[1][i] = in1[i] * g;
        }
    }
    // Settled within 0.001: from the next block on the target applies exactly.
    gain = std::abs(target - g) <= DezipperControlBase::settleTolerance ? target : g;
}

MixMinusStereo::MixMinusStereo(Property<double>& sampleRate, Property<unsigned long>& blockSize, Buffer& silent)
    : outputMute(sampleRate), crossfadeSmoother(sampleRate, 0.0f), silentSource(silent)
{
    crossfadeSmoother.SetSmoothingTime(0.02);
    blockSizeConnection = blockSize.Changed.connect([this](unsigned long n) { OnBlockSizeChanged(n); });
    muteConnection = mute.Changed.connect([this](bool v) { OnMuteChanged(v); });
    // Sets the target alone; currentGain moves in RenderCrossfade, on the audio thread.
    crossfadeConnection = crossfade.Changed.connect(
        [this](bool on) { crossfadeSmoother.targetGain.Set(on ? 1.0f : 0.0f); });
    // The stages must exist before OnBlockSizeChanged runs below, as it sizes the buffer of each.
    for (auto& s : sources)
        s = std::make_unique<MixMinusSource>(sampleRate);
    OnBlockSizeChanged(blockSize.Get());
}

MixMinusStereo::~MixMinusStereo() = default;

void MixMinusStereo::OnBlockSizeChanged(unsigned long n)
{
    // A size of 0 keeps the buffers at their last size.
    if (n == 0)
        return;
    const int size = static_cast<int>(n);
    plexo::SizeWorkBuffer(accumulator, size);
    for (auto& s : sources)
        plexo::SizeWorkBuffer(s->buffer, size);
}

void MixMinusStereo::OnMuteChanged(bool muted) { outputMute.mute.Set(muted); }

// Gives the channel's input before level and mute, along with both values, so the stage applies
// them with its own ramp.
MixMinusStereo::Entry MixMinusStereo::LookUp(MixBus& bus, int channel, bool soloForm) const noexcept
{
    const StereoChannelStrip* strip = bus.FindStrip(channel);
    // In the solo form an unsoloed channel counts as absent. The entry returned asks for gain 0,
    // so the stage still ramps down.
    if (strip == nullptr || !strip->input.IsDirectlyMonitored() || (soloForm && !strip->GetSoloValue()))
        return { &silentSource, 0.0f, true };
    return { &strip->input.inputBuffer, strip->GetLevelValue(), strip->GetMuteValue() };
}

std::array<MixMinusStereo::Entry, MixMinusStereo::numEntries> MixMinusStereo::Entries(MixBus& bus, bool soloForm,
                                                                                    int ownChannel) const noexcept
{
    std::array<Entry, numEntries> entries;
    // Unused places ask for gain 0 too. A stage's gain belongs to its place in the list, not to a
    // channel, so a channel put in that place starts from whatever gain is left there.
    entries.fill({ &silentSource, 0.0f, true });
    entries[0] = LookUp(bus, ownChannel, soloForm);
    // The solo form ignores the own channel's mute: soloed at level 0.8 and muted, it is still
    // taken out at 0.8. The further channels keep their mutes. An unusable own channel stays on
    // the silent entry.
    if (soloForm && entries[0].source != &silentSource)
        entries[0].muted = false;
    // Five listed channels give 3 here, filling places 1 to 3; place 0 is the own channel's.
    const size_t further = std::min(sourceChannels.size(), static_cast<size_t>(numEntries - 1));
    for (size_t i = 0; i < further; ++i)
        entries[i + 1] = LookUp(bus, sourceChannels[i], soloForm);
    return entries;
}

bool MixMinusStereo::AreEntriesAtRest(MixBus& bus, bool soloForm, int ownChannel) const noexcept
{
    // Built by the same function as the render's entries, so a channel that was just muted or
    // soloed shows up here before any stage has been given its new target.
    const auto entries = Entries(bus, soloForm, ownChannel);
    for (size_t k = 0; k < entries.size(); ++k)
        if (!sources[k]->IsAtRest(entries[k].level, entries[k].muted))
            return false;
    return true;
}

bool MixMinusStereo::IsSoloAtRest(StreamMix& streamMix, int ownChannel) const noexcept
{
    return AreEntriesAtRest(streamMix, true, ownChannel);
}

bool MixMinusStereo::IsCrossfadeAtRest() const noexcept
{
    const float target = crossfadeSmoother.GetTarget();
    // The same condition selects the plain difference in RenderCrossfade; the two must stay in
    // step.
    return crossfadeSmoother.currentGain == target && (target == 0.0f || target == 1.0f);
}

void MixMinusStereo::RenderEntries(MixBus& bus, bool soloForm, int ownChannel, const Buffer& from,
                                   Buffer& destination, int numSamples) noexcept
{
    const auto entries = Entries(bus, soloForm, ownChannel);

    // Sets the cleared flag on which the copy-or-add choice below depends.
    plexo::SilenceBuffer(accumulator);
    const int n = std::max(0, std::min({ numSamples, accumulator.getNumSamples() }));
    for (int k = 0; k < numEntries; ++k)
    {
        // Every stage runs, even for an empty place, because its gain advances nowhere else.
        // SetEntry comes first, as Render ramps towards the target it sets.
        MixMinusSource& stage = *sources[static_cast<size_t>(k)];
        stage.SetEntry(entries[static_cast<size_t>(k)].level, entries[static_cast<size_t>(k)].muted);
        stage.Render(*entries[static_cast<size_t>(k)].source, n);
        if (n > 0 && !stage.buffer.hasBeenCleared())
        {
            // Must be read before the write pointers are taken, which drops the flag.
            const bool copy = accumulator.hasBeenCleared();
            float* const* acc = accumulator.getArrayOfWritePointers();
            for (int c = 0; c < 2; ++c)
            {
                if (copy)
                    juce::FloatVectorOperations::copy(acc[c], stage.buffer.getReadPointer(c), n);
                else
                    juce::FloatVectorOperations::add(acc[c], stage.buffer.getReadPointer(c), n);
            }
        }
    }

    const int count = std::max(0, Samples(Samples(numSamples, from), destination));
    const int channels = std::min({ 2, destination.getNumChannels(), from.getNumChannels() });
    if (count == 0 || channels == 0)
        return;
    float* const* out = destination.getArrayOfWritePointers();
    // An accumulator shorter than the block cannot be subtracted over its whole length without
    // reading past its end. With 256 samples against a block of 512, the bus is copied unchanged.
    const bool nothingToTakeOut = accumulator.hasBeenCleared() || n < count;
    for (int c = 0; c < channels; ++c)
    {
        if (nothingToTakeOut)
            juce::FloatVectorOperations::copy(out[c], from.getReadPointer(c), count);
        else
            juce::FloatVectorOperations::subtract(out[c], from.getReadPointer(c), accumulator.getReadPointer(c), count);
    }
}

void MixMinusStereo::Render(MixBus& bus, int ownChannel, Buffer& destination, int numSamples) noexcept
{
    // The mute runs after the subtraction, so it fades the finished difference and leaves the
    // stages' gains alone.
    RenderEntries(bus, false, ownChannel, bus.output, destination, numSamples);
    outputMute.process(destination);
}

void MixMinusStereo::RenderSolo(StreamMix& streamMix, int ownChannel, Buffer& destination, int numSamples) noexcept
{
    RenderEntries(streamMix, true, ownChannel, streamMix.soloBus, destination, numSamples);
}

void MixMinusStereo::RenderCrossfade(StreamMix& streamMix, int channel, Buffer& destination, int numSamples,
                                     const plexo::FadeEnvelope& fade) noexcept
{
    const StereoChannelStrip* strip = streamMix.FindStrip(channel);
    // Without a strip, silence is subtracted and the bus passes whole.
    const Buffer& muteOut = strip != nullptr ? strip->muteOutput : silentSource;
    const Buffer& levelOut = strip != nullptr ? strip->levelOutput : silentSource;
    const Buffer& out = streamMix.output;
    const Buffer& solo = streamMix.soloBus;

    // The shortest of the six lengths counts, since the loops below index all the buffers alike.
    int n = Samples(Samples(Samples(numSamples, destination), out), solo);
    n = std::max(0, Samples(Samples(n, muteOut), levelOut));
    const int channels = std::min({ 2, destination.getNumChannels(), out.getNumChannels(), solo.getNumChannels(),
                                    muteOut.getNumChannels(), levelOut.getNumChannels() });
    if (n > 0 && channels > 0)
    {
        float* const* dst = destination.getArrayOfWritePointers();
        const float target = crossfadeSmoother.GetTarget();
        float g = crossfadeSmoother.currentGain;
        // Only the exact end values qualify, because each drops one of the two differences
        // entirely.
        if (g == target && (target == 0.0f || target == 1.0f))
        {
            // At rest on one side: a plain difference.
            for (int c = 0; c < channels; ++c)
            {
                if (target == 0.0f)
                    juce::FloatVectorOperations::subtract(dst[c], out.getReadPointer(c), muteOut.getReadPointer(c), n);
                else
                    juce::FloatVectorOperations::subtract(dst[c], solo.getReadPointer(c), levelOut.getReadPointer(c), n);
            }
        }
        else
        {
            const auto co = crossfadeSmoother.GetCoefficients();
            const float* o[2] {};
            const float* m[2] {};
            const float* s[2] {};
            const float* l[2] {};
            for (int c = 0; c < channels; ++c)
            {
                o[c] = out.getReadPointer(c);
                m[c] = muteOut.getReadPointer(c);
                s[c] = solo.getReadPointer(c);
                l[c] = levelOut.getReadPointer(c);
            }
            for (int i = 0; i < n; ++i)
            {
                // Advanced once per sample, outside the channel loop, so both sides get the same
                // gain.
                g = co.alpha * target + co.oneMinusAlpha * g;
                // Example: with g 0.25, output 0.8, mute output 0.3, and solo and level output
                // both 0.4, the result is 0.5 x 0.75 + 0 x 0.25 = 0.375.
                for (int c = 0; c < channels; ++c)
                    dst[c][i] = (o[c][i] - m[c][i]) * (1.0f - g) + (s[c][i] - l[c][i]) * g;
            }
            // Landing exactly on the target lets the equality tests succeed; otherwise this loop
            // would run on and IsCrossfadeAtRest could stay false. At 0.99995 with target 1 the
            // gain becomes 1.
            crossfadeSmoother.currentGain = std::abs(target - g) <= arrivedTolerance ? target : g;
        }
    }
    // The channel's own part is not in this output: a host that is this channel keeps nothing here.
    if (fade.host != nullptr && strip != nullptr && fade.host == &strip->muteOutput)
        fade.WithoutHost().Apply(destination, numSamples);
    else
        fade.Apply(destination, numSamples);
    outputMute.process(destination);
}
