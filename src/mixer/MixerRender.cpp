// The mixer's block render phases (audio thread): no lock, no allocation, no waiting.

#include "mixer/Mixer.h"

#include <array>

namespace {

using Buffer = juce::AudioBuffer<float>;

/** Runs a selector into a pair, or nowhere when the pair is missing. */
void Select(SourceSelectControl& selector, const Buffer& first, const Buffer& second, Buffer* out) noexcept
{
    if (out != nullptr)
        selector.process(first, second, *out);
}

/** destination = source under the fade, over the first n samples of both channels. */
void FadedCopy(const Buffer& source, Buffer& destination, const plexo::FadeEnvelope& fade, int n) noexcept
{
    // The clamp keeps the copy inside both buffers: asked for 512 samples with a 480-sample
    // destination, n becomes 480. A zero or negative result ends the call before anything is
    // copied or faded.
    n = std::min({ n, source.getNumSamples(), destination.getNumSamples() });
    if (n <= 0)
        return;
    for (int c = 0; c < std::min({ 2, source.getNumChannels(), destination.getNumChannels() }); ++c)
        destination.copyFrom(c, 0, source, c, 0, n);
    // The fade works in place on the copy, so the source mix stays unfaded for whatever else reads
    // it in this block.
    fade.Apply(destination, n);
}

} // namespace

void Mixer::RenderChannels(const float* const* inputTable, int numSamples) noexcept
{
    // Strips go first because the buses read each strip's outputBuffer; in the other order a bus
    // would mix the previous block.
    for (auto& [type, strip] : strips)
        strip->Render(inputTable, numSamples);
    for (auto& [mix, bus] : buses)
        bus->Process(numSamples);
    // The strips applied the previous block's gains; these are for the next block.
    ducker->processBlock(*duckingKeyBuffer.load(std::memory_order_acquire), emptyMidi);
}

void Mixer::RenderHeadphoneMix(OutputPairs& outputs, int numSamples) noexcept
{
    // Loaded once, so both mix-minus renders below use the same own channel even if the value
    // changes between them.
    const int own0 = ownChannels[0].load(std::memory_order_acquire);
    if (MixBus* bus = secondRouteBus.load(std::memory_order_acquire))
        mixMinus[0]->Render(*bus, own0, mixMinusBuffer, numSamples);
    // Both candidates are rendered before the selector runs, since it takes the plain mix-minus
    // and the solo mix-minus as its two inputs.
    mixMinus[6]->RenderSolo(*streamMix, own0, soloMixMinusBuffer, numSamples);
    Select(*selectors[0], mixMinusBuffer, soloMixMinusBuffer, outputs.headphones[0]);
    // The recorder's mix: Mix 5, faded, then the censor over it.
    if (outputs.recorderFade.Active())
    {
        FadedCopy(mixes[4]->output, recorderMixBuffer, outputs.recorderFade, numSamples);
        // recorderMixBuffer is both first input and output here. The censor joins after the fade,
        // so the fade does not attenuate it.
        Select(*selectors[14], recorderMixBuffer, censorBuffer, &recorderMixBuffer);
    }
    else
        Select(*selectors[14], mixes[4]->output, censorBuffer, &recorderMixBuffer);
}

void Mixer::RenderMeters(int numSamples) noexcept { FollowMeters(numSamples, false); }

// Returns whether a meter moved. With silence set, cells decay without reading samples and each
// reports for itself; otherwise following a cell counts as movement.
bool Mixer::FollowMeters(int numSamples, bool silence) noexcept
{
    bool moved = false;
    const float slow = meterDecaySlow.load(std::memory_order_acquire);
    const float fast = meterDecayFast.load(std::memory_order_acquire);
    const MixBus* meteredBus = firstRouteBus.load(std::memory_order_acquire);

    // The meters that follow a whole block are gathered and followed side by side.
    constexpr int maxGathered = 64;
    // Fixed arrays on the stack avoid allocation. They start uninitialised, so only the first
    // numGathered entries may be read.
    std::array<Meter*, maxGathered> gathered;
    std::array<const float*, maxGathered> gatheredSamples;
    int numGathered = 0;
    auto follow = [&](std::vector<Meter>& cells, const Buffer& b) noexcept {
        const int n = std::min(numSamples, b.getNumSamples());
        // Surplus cells or channels are ignored: two cells on a one-channel buffer leave the
        // second cell untouched.
        const int channels = std::min(static_cast<int>(cells.size()), b.getNumChannels());
        if (n <= 0)
            return;
        for (int c = 0; c < channels; ++c)
        {
            Meter& cell = cells[static_cast<size_t>(c)];
            // FollowSilence stands to the left of the || on purpose: the other way round,
            // short-circuiting would skip the decay of the remaining cells once one had moved.
            if (silence)
                moved = cell.FollowSilence(n, slow, fast) || moved;
            else
            {
                // FollowAll takes a single length for the whole batch, so only full blocks may
                // join it. With numSamples 512 and a 480-sample buffer, n is 480 and the cell is
                // followed at once; so is a 65th cell, which finds the arrays full.
                if (n == numSamples && numGathered < maxGathered)
                {
                    gathered[static_cast<size_t>(numGathered)] = &cell;
                    gatheredSamples[static_cast<size_t>(numGathered++)] = b.getReadPointer(c);
                }
                else
                    cell.Follow(b.getReadPointer(c), n, slow, fast);
                moved = true;
            }
        }
    };

    for (auto& [type, cells] : channelMeters)
    {
        const int source = meterSources[static_cast<size_t>(type)].load(std::memory_order_acquire);
        const StereoChannelStrip* postFader = meteredBus != nullptr ? meteredBus->FindStrip(type) : nullptr;
        // Source 1 meters the channel after level and mute in the metered bus. If that bus or its
        // strip is missing, or for another source value, the input strip's own output is used.
        if (source == 1 && postFader != nullptr)
            follow(cells, postFader->muteOutput);
        else if (const InputChannelStrip* strip = FindChannel(type))
            follow(cells, strip->outputBuffer);
    }

    // One source drives the master meter. Playback wins over the censor when both flags are set,
    // matching the order in which RenderOutputs lays them over the pairs.
    if (playbackFlag.load(std::memory_order_acquire))
        follow(masterMeter, playerBuffer);
    else if (censorFlag.load(std::memory_order_acquire))
        follow(masterMeter, censorBuffer);
    else if (meteredBus != nullptr)
        follow(masterMeter, meteredBus->output);
    // The batch holds pointers, not copies, so the gathered buffers must stay unchanged until this
    // call. In silence the count is 0.
    Meter::FollowAll(gathered.data(), gatheredSamples.data(), numGathered, numSamples, slow, fast);
    return moved;
}

void Mixer::RenderOutputs(OutputPairs& outputs, int numSamples) noexcept
{
    if (const MixBus* monitorBus = thirdRouteBus.load(std::memory_order_acquire))
        Select(*selectors[1], monitorBus->output, streamMix->soloBus, outputs.monitor);

    // Starts at 1 because RenderHeadphoneMix fills pair 0, and must therefore have run earlier in
    // the same block.
    for (int k = 1; k < numOwnChannels; ++k)
        if (Buffer* pair = outputs.headphones[static_cast<size_t>(k)])
            mixMinus[static_cast<size_t>(k)]->Render(*mixes[static_cast<size_t>(k)], ownChannels[static_cast<size_t>(k)].load(std::memory_order_acquire),
                                                     *pair, numSamples);

    // Censor, then playback, over each headphone pair and the monitor.
    for (int k = 0; k < numOwnChannels; ++k)
        if (Buffer* pair = outputs.headphones[static_cast<size_t>(k)])
        {
            // Each pair owns two neighbouring selectors: pair 0 uses 2 and 3, pair 1 uses 4 and 5.
            // Pair 4 would reach 10 and 11, which serve the virtual outputs, so k has to stay
            // below 4.
            Select(*selectors[static_cast<size_t>(2 + 2 * k)], *pair, censorBuffer, pair);
            Select(*selectors[static_cast<size_t>(3 + 2 * k)], *pair, playerBuffer, pair);
        }
    if (Buffer* monitor = outputs.monitor)
    {
        Select(*selectors[15], *monitor, censorBuffer, monitor);
        Select(*selectors[16], *monitor, playerBuffer, monitor);
    }

    // Levels come after the overlays, so they scale the censor and playback sound along with the
    // mix.
    if (outputs.headphones[0] != nullptr)
        headphoneLevel.process(*outputs.headphones[0]);
    if (outputs.monitor != nullptr)
        monitorLevel.process(*outputs.monitor);

    if (Buffer* v1 = outputs.virtual1)
    {
        // The virtual outputs are drawn from the stream mix and share its fade. Only the censor is
        // laid over them; playback has no selector here.
        mixMinus[4]->RenderCrossfade(*streamMix, kVirtualChannel1, *v1, numSamples, outputs.streamFade);
        Select(*selectors[10], *v1, censorBuffer, v1);
    }
    if (Buffer* v2 = outputs.virtual2)
    {
        mixMinus[5]->RenderCrossfade(*streamMix, kVirtualChannel2, *v2, numSamples, outputs.streamFade);
        Select(*selectors[11], *v2, censorBuffer, v2);
    }
    // The stream output: faded first, so that the censor has the last word.
    if (outputs.streamFade.Active() && outputs.stream != nullptr)
    {
        // The fade needs a writable copy, made in the output pair itself. Without a fade the
        // selector reads streamOutput directly, and a missing pair also takes that branch, where
        // Select does nothing.
        FadedCopy(streamMix->streamOutput, *outputs.stream, outputs.streamFade, numSamples);
        Select(*selectors[12], *outputs.stream, censorBuffer, outputs.stream);
    }
    else
        Select(*selectors[12], streamMix->streamOutput, censorBuffer, outputs.stream);
}
