/*
 * Hands the session direct access to the mixer's own properties instead of keeping copies, so a
 * change made through the adapter is a change in the mixer. Per-mix controls are reached through
 * BusStrip, which looks up the bus and then the source's strip in it. Input-side flags are reached
 * through the mixer's FindChannel. A control that does not exist comes back as null, which callers
 * must check.
 */
#include "session/MixerSessionAdapter.h"

#include "audio/dsp/SendEffects.h"
#include "mixer/Mixer.h"

namespace plexo {

namespace {

/** The strip of a source in the bus of a mix; null when the mixer has no such bus or the bus no such strip. */
StereoChannelStrip* BusStrip(const Mixer& mixer, MixTypePlexo mix, MixerChannelTypePlexo source)
{
    const auto it = mixer.buses.find(mix);
    if (it == mixer.buses.end() || it->second == nullptr)
        return nullptr;
    return it->second->FindStrip(source);
}

} // namespace

Property<MixTypePlexo>& MixerSessionAdapter::FirstRouteMix() { return mixer.firstRouteMix; }
Property<MixTypePlexo>& MixerSessionAdapter::SecondRouteMix() { return mixer.secondRouteMix; }
Property<MixTypePlexo>& MixerSessionAdapter::ThirdRouteMix() { return mixer.thirdRouteMix; }
Property<bool>& MixerSessionAdapter::HeadphoneMute() { return mixer.headphoneMute; }
Property<bool>& MixerSessionAdapter::MonitorMute() { return mixer.monitorMute; }

// A map entry holding a null pointer counts as no bus, the same rule BusStrip applies.
bool MixerSessionAdapter::HasBus(MixTypePlexo mix)
{
    const auto it = mixer.buses.find(mix);
    return it != mixer.buses.end() && it->second != nullptr;
}

// The pointer leads into the strip itself, so it must not be used after that strip is gone.
Property<float>* MixerSessionAdapter::MixLevel(MixTypePlexo mix, MixerChannelTypePlexo source)
{
    auto* strip = BusStrip(mixer, mix, source);
    return strip != nullptr ? &strip->level : nullptr;
}

Property<bool>* MixerSessionAdapter::MixMute(MixTypePlexo mix, MixerChannelTypePlexo source)
{
    auto* strip = BusStrip(mixer, mix, source);
    return strip != nullptr ? &strip->mute : nullptr;
}

Property<bool>* MixerSessionAdapter::StreamSolo(MixerChannelTypePlexo source)
{
    auto* strip = BusStrip(mixer, kStreamMix, source);
    return strip != nullptr ? &strip->solo : nullptr;
}

std::vector<MixerChannelTypePlexo> MixerSessionAdapter::StreamStripTypes()
{
    std::vector<MixerChannelTypePlexo> types;
    // Without a stream bus the list stays empty.
    const auto it = mixer.buses.find(kStreamMix);
    if (it != mixer.buses.end() && it->second != nullptr)
        for (const auto& [type, strip] : it->second->strips)
            types.push_back(type); // the map keeps them ascending
    return types;
}

Property<bool>* MixerSessionAdapter::DirectMonitor(MixerChannelTypePlexo source)
{
    auto* strip = mixer.FindChannel(source);
    return strip != nullptr ? &strip->directMonitor : nullptr;
}

SessionMixer::VoiceFlag* MixerSessionAdapter::VoiceUnaltered(MixerChannelTypePlexo source)
{
    auto* strip = mixer.FindChannel(source);
    if (strip == nullptr)
        return nullptr;
    // Null comes out in three cases: no strip for the source, a strip without effects, or effects
    // of another type than SendEffects. The cast passes a null pointer through as null.
    auto* chain = dynamic_cast<SendEffects*>(strip->effects.get());
    return chain != nullptr ? &chain->voiceUnaltered : nullptr;
}

void MixerSessionAdapter::SetInputGain(MixerChannelTypePlexo source, float gain) { mixer.SetInputGain(source, gain); }

void MixerSessionAdapter::SetRecordingsViewActive(bool active) { mixer.playbackToOutputs.Set(active); }

} // namespace plexo
