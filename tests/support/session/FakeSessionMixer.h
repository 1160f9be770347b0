/*
 * Stores the mixer's state in plain members, so a test can set a value and see what the code under
 * test wrote. The pointer accessors look an entry up through Find or FindStrip and hand out the
 * address of the stored value, so a write through the pointer changes the fake itself; they return
 * null for a strip or bus that is absent. Strips and controls are created once, in the
 * constructor, and a bus is hidden later through missingBus.
 */
#pragma once
// An in-memory SessionMixer: seven buses with a control per strip type, the stream mix's solos, the strips'
// flags, and a log of input gains. Strip types and buses can be left out to show what a missing one does.

#include "session/SessionMixer.h"

#include <array>
#include <map>
#include <memory>

namespace plexo {

class FakeSessionMixer final : public SessionMixer
{
public:
    // The level and mute of one strip type in one bus.
    struct Control
    {
        Property<float> level { 1.0f };
        Property<bool> mute { false };
    };
    // State that a strip type has once, not once per bus.
    struct Strip
    {
        Property<bool> directMonitor { false };
        VoiceFlag voiceUnaltered { true };
        Property<bool> solo { false };
        // Holds the last gain set; a new one overwrites it.
        float inputGain = 1.0f;
    };

    // Each listed type gets a strip and a control in every bus, so all the maps start with the
    // same types. An empty list gives a mixer without strips.
    explicit FakeSessionMixer(std::vector<MixerChannelTypePlexo> types = { std::begin(kStripChannels),
                                                                           std::end(kStripChannels) })
    {
        for (auto t : types)
        {
            strips[t] = std::make_unique<Strip>();
            for (auto& bus : buses)
                bus[t] = std::make_unique<Control>();
        }
    }

    Property<MixTypePlexo>& FirstRouteMix() override { return firstRouteMix; }
    Property<MixTypePlexo>& SecondRouteMix() override { return secondRouteMix; }
    Property<MixTypePlexo>& ThirdRouteMix() override { return thirdRouteMix; }
    Property<bool>& HeadphoneMute() override { return headphoneMute; }
    Property<bool>& MonitorMute() override { return monitorMute; }

    // The range is checked first because the value becomes an index: a negative one would turn
    // into a huge size_t.
    bool HasBus(MixTypePlexo mix) override { return mix >= 0 && mix < kNumMixes && !missingBus[size_t(mix)]; }
    Property<float>* MixLevel(MixTypePlexo mix, MixerChannelTypePlexo t) override
    {
        auto* c = Find(mix, t);
        return c != nullptr ? &c->level : nullptr;
    }
    Property<bool>* MixMute(MixTypePlexo mix, MixerChannelTypePlexo t) override
    {
        auto* c = Find(mix, t);
        return c != nullptr ? &c->mute : nullptr;
    }
    Property<bool>* StreamSolo(MixerChannelTypePlexo t) override
    {
        auto* s = FindStrip(t);
        return s != nullptr ? &s->solo : nullptr;
    }
    // The types come in the map's key order, not in the order given to the constructor.
    std::vector<MixerChannelTypePlexo> StreamStripTypes() override
    {
        std::vector<MixerChannelTypePlexo> types;
        for (auto& [t, s] : strips)
            types.push_back(t);
        return types;
    }
    Property<bool>* DirectMonitor(MixerChannelTypePlexo t) override
    {
        auto* s = FindStrip(t);
        return s != nullptr ? &s->directMonitor : nullptr;
    }
    VoiceFlag* VoiceUnaltered(MixerChannelTypePlexo t) override
    {
        auto* s = FindStrip(t);
        return s != nullptr ? &s->voiceUnaltered : nullptr;
    }
    // A gain for a missing strip is dropped without a sign.
    void SetInputGain(MixerChannelTypePlexo t, float gain) override
    {
        if (auto* s = FindStrip(t))
            s->inputGain = gain;
    }
    void SetRecordingsViewActive(bool active) override { recordingsViewActive = active; }

    // Asks HasBus first, so a bus marked missing looks absent although its controls are still
    // stored; clearing the mark brings them back with their values.
    Control* Find(MixTypePlexo mix, MixerChannelTypePlexo t)
    {
        if (!HasBus(mix))
            return nullptr;
        auto& bus = buses[size_t(mix)];
        auto it = bus.find(t);
        return it == bus.end() ? nullptr : it->second.get();
    }
    Strip* FindStrip(MixerChannelTypePlexo t)
    {
        auto it = strips.find(t);
        return it == strips.end() ? nullptr : it->second.get();
    }

    Property<MixTypePlexo> firstRouteMix { kStreamMix };
    Property<MixTypePlexo> secondRouteMix { kMix1 };
    Property<MixTypePlexo> thirdRouteMix { kMix6 };
    Property<bool> headphoneMute { false };
    Property<bool> monitorMute { false };
    bool recordingsViewActive = false;
    std::array<bool, kNumMixes> missingBus {};
    std::array<std::map<MixerChannelTypePlexo, std::unique_ptr<Control>>, kNumMixes> buses;
    std::map<MixerChannelTypePlexo, std::unique_ptr<Strip>> strips;
};

} // namespace plexo
