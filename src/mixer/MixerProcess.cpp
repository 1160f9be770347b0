// The whole block render of the console (audio thread): device channels through the layout into the input
// table and the output pairs, then pads, censor sounds, fade envelope, strips and buses, the recordings
// player, the headphone mix, the recorder feed, meters and outputs. No lock, no allocation, no waiting.

#include "mixer/Mixer.h"

#include "audio/streams/FilePlayer.h"
#include "pads/MixerPads.h"
#include "pads/SoundPads.h"
#include "mixer/MixerBuffers.h"
#include "recording/MultiTrackRecorder.h"

#include <algorithm>

namespace {

using Buffer = juce::AudioBuffer<float>;

constexpr int numOutputPairs = 8;
constexpr int virtual1Pair = 4;
constexpr int virtual2Pair = 5;
constexpr int streamPair = 6;
constexpr int monitorPair = 7;
/** The recorder is fed at most two channels per track. */
constexpr int maxFeedChannels = MultiTrackRecorder::numTracks * MultiTrackRecorder::maxTrackChannels;

/** A stereo view of n samples of a buffer (no copy, no allocation). */
Buffer View(Buffer& b, int n) noexcept
{
    return Buffer(b.getArrayOfWritePointers(), std::min(2, b.getNumChannels()), n);
}

/** True when every input the block reads is +0 throughout (the pads' slots are filled later, from pads
    that IsAtRest has found silent). */
bool InputsSilent(const std::array<const float*, plexo::kNumInputSlots>& table, const float* silent, int n) noexcept
{
    for (const float* channel : table)
        if (channel != silent && !plexo::IsPositiveZero(channel, n))
            return false;
    return true;
}

/** Calls f on every output channel the layout maps (the pairs' channels that are not the discard buffer). */
template <typename F>
void ForEachMappedOutput(const std::array<std::array<float*, 2>, numOutputPairs>& pairs, float* const* discard,
                         F&& f) noexcept
{
    for (const auto& pair : pairs)
        for (float* channel : pair)
            if (channel != discard[0] && channel != discard[1])
                f(channel);
}

/** True when every gain of the envelope is 1 (the fade is fully open). */
bool IsOpen(const float* envelope, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        if (envelope[i] != 1.0f)
            return false;
    return true;
}

} // namespace

void Mixer::ApplyInputLayout()
{
    restSamples.store(0, std::memory_order_release);
    for (MixerChannelTypePlexo type : { kDeviceChannel1, kDeviceChannel2, kDeviceChannel3, kDeviceChannel4 })
    {
        InputChannelStrip* strip = FindChannel(type);
        if (strip == nullptr)
            continue;
        const auto layout = deviceConfig.channels.find(static_cast<int>(type));
        const bool stereo = layout != deviceConfig.channels.end() && layout->second.inputs.size() == 2;
        const int left = strip->leftInputSlot.Get();
        strip->rightInputSlot.Set(stereo && left >= 0 ? static_cast<InputSourceSlotPlexo>(left + 1) : kInputNone);
    }
}

bool Mixer::Process(const float* const* inputs, float* const* outputs, int numSamples) noexcept
{
    // Work buffers, strips, buses and effects are sized for one format; they are rebuilt with the gate shut.
    const plexo::RenderGate::Pass pass(audioSettings.renderGate);
    if (!pass)
        return false;
    const int prepared = std::min({ padsBuffer.getNumSamples(), censorBuffer.getNumSamples(),
                                    playerBuffer.getNumSamples(), fadeEnvelope.getNumSamples() });
    if (prepared <= 0 || numSamples <= 0)
        return false;
    for (int offset = 0; offset < numSamples; offset += prepared)
        if (!ProcessBlock(inputs, outputs, offset, std::min(prepared, numSamples - offset)))
            return offset > 0;
    return true;
}

bool Mixer::IsAtRest() const noexcept { return AreControlsHeld() && AreOthersAtRest(); }

bool Mixer::AreControlsHeld() const noexcept
{
    for (const StereoChannelStrip* strip : restBusStrips)
        if (!strip->IsAtRest())
            return false;
    for (const auto& selector : selectors)
        if (!selector->IsAtRest())
            return false;
    for (const auto& m : mixMinus)
        if (!m->outputMute.IsAtRest())
            return false;
    return streamMix->sourceSelect.IsAtRest() && headphoneLevel.IsAtRest() && monitorLevel.IsAtRest();
}

bool Mixer::AreControlsStillHeld() noexcept
{
    const std::uint32_t changes = plexo::stageChanges.load(std::memory_order_acquire);
    if (controlsHeldKnown && changes == controlsHeldAtChange)
        return true;
    controlsHeldKnown = AreControlsHeld();
    controlsHeldAtChange = changes;
    return controlsHeldKnown;
}

bool Mixer::AreOthersAtRest() const noexcept
{
    if (!soundPads.IsSilent() || !mixerPads.IsAtRest() || filePlayer.IsPlayRequested()
        || recorder.recording.load(std::memory_order_acquire))
        return false;
    for (const InputChannelStrip* strip : restInputStrips)
        if (!strip->IsAtRest())
            return false;
    if (!ducker->IsAtRest())
        return false;

    const int own0 = ownChannels[0].load(std::memory_order_acquire);
    if (MixBus* bus = secondRouteBus.load(std::memory_order_acquire))
        if (!mixMinus[0]->AreEntriesAtRest(*bus, own0))
            return false;
    if (!mixMinus[6]->IsSoloAtRest(*streamMix, own0))
        return false;
    for (size_t k = 1; k < numOwnChannels; ++k)
        if (!mixMinus[k]->AreEntriesAtRest(*mixes[k], ownChannels[k].load(std::memory_order_acquire)))
            return false;
    return mixMinus[4]->IsCrossfadeAtRest() && mixMinus[5]->IsCrossfadeAtRest();
}

bool Mixer::ProcessBlock(const float* const* inputs, float* const* outputs, int offset, int n) noexcept
{
    // Device channels through the layout: inputs into the table, outputs into the pairs. Anything
    // the layout leaves out reads silence and writes to the discard buffer.
    const float* silent = silentBuffer.getReadPointer(0);
    std::array<const float*, plexo::kNumInputSlots> table;
    table.fill(silent);
    float* discard[2] = { discardBuffer.getWritePointer(0), discardBuffer.getWritePointer(1) };
    std::array<std::array<float*, 2>, numOutputPairs> pairPointers;
    for (auto& p : pairPointers)
        p = { discard[0], discard[1] };

    auto takeInputs = [&](const ChannelLayout& layout, int firstSlot) noexcept {
        const size_t count = std::min<size_t>(2, layout.inputs.size());
        for (size_t j = 0; j < count; ++j)
        {
            if (inputs == nullptr || layout.inputs[j] < 0 || inputs[layout.inputs[j]] == nullptr)
                return false;
            table[static_cast<size_t>(firstSlot) + j] = inputs[layout.inputs[j]] + offset;
        }
        return true;
    };
    auto takeOutputs = [&](const ChannelLayout& layout, int pair) noexcept {
        const size_t count = std::min<size_t>(2, layout.outputs.size());
        for (size_t j = 0; j < count; ++j)
        {
            if (outputs == nullptr || layout.outputs[j] < 0 || outputs[layout.outputs[j]] == nullptr)
                return false;
            pairPointers[static_cast<size_t>(pair)][j] = outputs[layout.outputs[j]] + offset;
        }
        return true;
    };

    for (const auto& [key, layout] : deviceConfig.channels)
    {
        bool ok = true;
        if (key >= 0 && key < 4)
        {
            ok = takeInputs(layout, 2 * key);
            if (ok && layout.headphoneIndex >= 0 && layout.headphoneIndex < 4 && !layout.outputs.empty())
                ok = takeOutputs(layout, layout.headphoneIndex);
        }
        else if (key == 4 || key == 5)
            ok = takeInputs(layout, 2 * key) && takeOutputs(layout, key == 4 ? virtual1Pair : virtual2Pair);
        else if (key == 6 || key == 7)
            ok = takeOutputs(layout, key == 6 ? streamPair : monitorPair);
        if (!ok)
            return false;
    }

    // Silence at rest: a block rendered in full at rest has left silence everywhere and changed nothing but
    // the meters, so the same block again would do just the same. Its outputs are written as silence, the
    // meters fall over silence, and nothing else runs.
    const bool rest = restShortcut.load(std::memory_order_relaxed) && InputsSilent(table, silent, n)
                      && AreControlsStillHeld() && AreOthersAtRest();
    if (rest && n <= restSamples.load(std::memory_order_relaxed))
    {
        ForEachMappedOutput(pairPointers, discard, [n](float* channel) noexcept {
            juce::FloatVectorOperations::clear(channel, n);
        });
        // Once silence moves no meter, it never will again until a block is rendered in full.
        if (!metersAtFloor)
            metersAtFloor = !FollowMeters(n, true);
        restBlocks.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    controlsHeldKnown = false; // the render below may take requests and switch stages
    metersAtFloor = false;

    std::array<Buffer, numOutputPairs> pairs;
    for (size_t p = 0; p < pairs.size(); ++p)
        pairs[p].setDataToReferTo(pairPointers[p].data(), 2, n);
    OutputPairs out;
    for (size_t k = 0; k < 4; ++k)
        out.headphones[k] = &pairs[k];
    out.virtual1 = &pairs[virtual1Pair];
    out.virtual2 = &pairs[virtual2Pair];
    out.stream = &pairs[streamPair];
    out.monitor = &pairs[monitorPair];

    // Sounds into the pads buffer, the last pair of the input table.
    Buffer pads = View(padsBuffer, n);
    pads.clear();
    soundPads.Render(pads);
    table[plexo::kNumInputSlots - 2] = pads.getReadPointer(0);
    table[plexo::kNumInputSlots - 1] = pads.getReadPointer(1);

    // The censor sounds at their level in the mix.
    Buffer censor = View(censorBuffer, n);
    mixerPads.RenderCensor(censor);
    censor.applyGain(MixerPads::censorLevel);

    // The fade envelope, one gain per sample.
    float* envelope = fadeEnvelope.getWritePointer(0);
    mixerPads.ProcessEnvelope(envelope, n);
    const bool fadeOpen = IsOpen(envelope, n);

    // Strips, buses, ducker.
    RenderChannels(table.data(), n);

    // The recordings player.
    Buffer player = View(playerBuffer, n);
    player.clear();
    filePlayer.Render(player);

    // The fade, and the host's part that it keeps whole while excludeHost is set: the ducking key
    // channel's part of the stream mix and of Mix 5. It is applied where each output is formed, before
    // the censor, trash-talk and mute stages, so that those always win over it.
    if (!fadeOpen)
    {
        out.streamFade.gains = envelope;
        out.recorderFade.gains = envelope;
        if (fadeExcludesHost.load(std::memory_order_acquire))
        {
            const Buffer* key = duckingKeyBuffer.load(std::memory_order_acquire);
            for (const auto& [type, strip] : streamMix->strips)
                if (strip != nullptr && &strip->muteOutput == key)
                {
                    out.streamFade.host = key;
                    if (const StereoChannelStrip* inMix5 = mixes[4]->FindStrip(type))
                        out.recorderFade.host = &inMix5->muteOutput;
                }
        }
    }

    // Headphone pair 0 and the recorder's mix.
    RenderHeadphoneMix(out, n);
    Buffer recorderMix = View(recorderMixBuffer, n);

    // The recorder: tracks 0 to 6 from the input table, track 7 from the recorder's mix, each taking
    // the channels its count names (at most two).
    std::array<float*, maxFeedChannels> feed {};
    int fed = 0;
    for (int t = 0; t < MultiTrackRecorder::numTracks; ++t)
    {
        const int channels = std::clamp(recorder.GetTrackChannels(t), 0, MultiTrackRecorder::maxTrackChannels);
        for (int c = 0; c < channels; ++c)
            feed[static_cast<size_t>(fed++)] = t + 1 < MultiTrackRecorder::numTracks
                                                   ? const_cast<float*>(table[static_cast<size_t>(2 * t + c)])
                                                   : recorderMix.getWritePointer(c);
    }
    if (fed > 0)
        recorder.WriteBlock(Buffer(feed.data(), fed, n));

    // Meters.
    RenderMeters(n);

    // Monitor, headphones, overlays, levels, virtual returns, stream.
    RenderOutputs(out, n);

    bool silentOut = rest;
    if (rest)
        ForEachMappedOutput(pairPointers, discard, [n, &silentOut](float* channel) noexcept {
            silentOut = silentOut && plexo::IsPositiveZero(channel, n);
        });
    restSamples.store(silentOut && IsAtRest() ? n : 0, std::memory_order_relaxed);
    return true;
}
