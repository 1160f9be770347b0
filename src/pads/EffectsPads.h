#pragma once
// Decides which Effects pad drives the voice effects of each mixer channel, and binds them.

#include "audio/dsp/KadraEffectsParameters.h"
#include "pads/EffectFields.h"
#include "pads/KadraPads.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

/**
    Owns one voice-effect record per channel number 0 to maxChannel; the mixer's strips follow them. While
    an Effects pad is active its 18 effect members are bound both ways to the records of the channels it
    targets (the pad activated last wins a channel); a channel no active pad targets holds the defaults. The
    pad open in the editor is bound to its channels whether active or not. Message thread only.

    A pad input outside -1 … maxChannel counts as -1. A pad that changes mode leaves every list, and the
    channels are relinked at once; disabling the mechanism keeps the bindings as they are.
*/
template <int maxChannel>
class EffectsPads
{
public:
    static constexpr int numChannels = maxChannel + 1;
    static constexpr int numPads = KadraPads::numPads;
    static constexpr int numInputs = 4;

    explicit EffectsPads(KadraPads& bank) : pads(bank)
    {
        linkedPad.fill(-1);
        enabledConnection = enabled.Changed.connect([this](const bool& on) { OnEnabledChanged(on); });
        OnEnabledChanged(enabled.Get());
    }

    ~EffectsPads()
    {
        // Drop the bindings first: the pads outlive these records.
        for (int k = 0; k < numChannels; ++k)
            UnlinkChannel(k);
    }

    EffectsPads(const EffectsPads&) = delete;
    EffectsPads& operator=(const EffectsPads&) = delete;

    /** The record of channel number t (0 to maxChannel). */
    KadraEffectsParameters& GetChannelEffects(int t) { return channelEffects[static_cast<size_t>(t)]; }

    void OnEnabledChanged(bool isEnabled)
    {
        for (auto& c : modeChangingConnections)
            c.disconnect();
        for (auto& c : modeChangedConnections)
            c.disconnect();
        editorConnection.disconnect();
        if (!isEnabled)
        {
            for (int i = 0; i < numPads; ++i)
                ReleasePad(i);
            return;
        }
        for (int i = 0; i < numPads; ++i)
        {
            auto& pad = pads.GetPad(i);
            const auto k = static_cast<size_t>(i);
            modeChangingConnections[k] = pad.mode.Changing.connect([this, i] { OnModeChanging(i); });
            modeChangedConnections[k] = pad.mode.Changed.connect(
                [this, i](const KadraPad::ModeType& m) { OnModeChanged(i, m); });
            editorConnection = pads.padBeingEdited.Changed.connect(
                [this](const std::int32_t& e) { OnPadBeingEditedChanged(e); });
            OnModeChanged(i, pad.mode.Get());
        }
    }

    void OnModeChanged(int i, KadraPad::ModeType mode)
    {
        if (mode != KadraPad::ModeType::Effects || !IsPad(i))
            return;
        auto& pad = pads.GetPad(i);
        auto& c = padConnections[static_cast<size_t>(i)];
        const auto relink = [this, i] { OnActiveChanged(i); };
        c[0] = pad.active.Changed.connect(relink);
        c[1] = pad.fxInput1.Changed.connect(relink);
        c[2] = pad.fxInput2.Changed.connect(relink);
        c[3] = pad.fxInput3.Changed.connect(relink);
        c[4] = pad.fxInput4.Changed.connect(relink);
    }

    void OnPadBeingEditedChanged(int e)
    {
        for (auto& c : editedConnections)
            c.disconnect();
        if (e != -1)
        {
            auto& pad = pads.GetPad(e);
            const auto update = [this] { UpdateEditedPadLinks(); };
            editedConnections[0] = pad.mode.Changed.connect(update);
            editedConnections[1] = pad.fxInput1.Changed.connect(update);
            editedConnections[2] = pad.fxInput2.Changed.connect(update);
            editedConnections[3] = pad.fxInput3.Changed.connect(update);
            editedConnections[4] = pad.fxInput4.Changed.connect(update);
        }
        UpdateEditedPadLinks();
    }

    void OnActiveChanged(int i)
    {
        if (!IsPad(i))
            return;
        auto& p = pads.GetPad(i);
        if (p.active.Get())
        {
            const auto inputs = Inputs(p);
            for (int j = 0; j < numPads; ++j)
            {
                if (j == i)
                    continue;
                auto& other = pads.GetPad(j);
                if (other.mode.Get() != KadraPad::ModeType::Effects)
                    continue;
                const auto otherInputs = Inputs(other);
                for (int n = 0; n < numInputs; ++n)
                    if (inputs[static_cast<size_t>(n)] != -1
                        && inputs[static_cast<size_t>(n)] == otherInputs[static_cast<size_t>(n)])
                    {
                        other.active.Set(false); // runs OnActiveChanged(j) through j's own slot
                        break;
                    }
            }
            for (int channel : inputs)
                if (channel != -1)
                    AddActivePad(channel, i);
        }
        else
        {
            RemoveFromLists(i);
        }
        Relink();
    }

    void ReleasePad(int i)
    {
        if (!IsPad(i))
            return;
        for (auto& c : padConnections[static_cast<size_t>(i)])
            c.disconnect();
    }

    void Relink()
    {
        for (int k = 0; k < numChannels; ++k)
        {
            const auto& list = activePads[static_cast<size_t>(k)];
            if (list.empty())
            {
                UnlinkChannel(k);
                ResetChannel(channelEffects[static_cast<size_t>(k)]);
            }
            else
            {
                LinkChannel(list.back(), k);
            }
        }
    }

    void LinkChannel(int a, int k)
    {
        if (k < 0 || k >= numChannels || !IsPad(a))
            return;
        auto& linked = linkedPad[static_cast<size_t>(k)];
        if (linked == a)
            return;
        if (linked != -1)
            UnlinkChannel(k);
        plexo::ForEachEffectGroupPair(pads.GetPad(a), channelEffects[static_cast<size_t>(k)],
                                      [](auto&& padGroup, auto& recordGroup) {
                                          plexo::ForEachFieldPair(padGroup, recordGroup, [](auto& from, auto& to) {
                                              std::decay_t<decltype(from)>::Bind(from, to);
                                          });
                                      });
        linked = a;
    }

    void UnlinkChannel(int k)
    {
        if (k < 0 || k >= numChannels)
            return;
        auto& linked = linkedPad[static_cast<size_t>(k)];
        if (linked == -1)
            return;
        auto& pad = pads.GetPad(linked);
        auto& record = channelEffects[static_cast<size_t>(k)];
        UnlinkReverb(pad.Reverb(), record.reverb);
        UnlinkEcho(pad.Echo(), record.echo);
        UnlinkGroup(pad.PitchShift(), record.pitchShift);
        UnlinkGroup(pad.Distortion(), record.distortion);
        UnlinkGroup(pad.Robot(), record.robot);
        UnlinkGroup(pad.VoiceDisguise(), record.voiceDisguise);
        linked = -1;
    }

    /** Every field back to its default with the ordinary set: reverb, echo, pitch shift, distortion, voice
        disguise, robot. */
    static void ResetChannel(KadraEffectsParameters& set) { set.Reset(); }

    /** Drops the bindings, both ways, between a pad's reverb members and a record's reverb group. */
    static void UnlinkReverb(const KadraPad::ReverbGroup& padGroup, ReverbInfo& other)
    {
        UnlinkGroup(padGroup, other);
    }
    /** Drops the bindings, both ways, between a pad's echo members and a record's echo group. */
    static void UnlinkEcho(const KadraPad::EchoGroup& padGroup, EchoInfo& other) { UnlinkGroup(padGroup, other); }

    Property<bool> enabled { false };
    std::array<KadraEffectsParameters, numChannels> channelEffects;
    KadraPads& pads;
    std::array<std::vector<std::int32_t>, numChannels> activePads;
    std::array<std::int32_t, numChannels> linkedPad {};

private:
    template <typename PadGroup, typename RecordGroup>
    static void UnlinkGroup(const PadGroup& padGroup, RecordGroup& other)
    {
        plexo::ForEachFieldPair(padGroup, other,
                                [](auto& a, auto& b) { std::decay_t<decltype(a)>::Unbind(a, b); });
    }

    bool IsPad(int i) const noexcept { return pads.IsPadIndex(i); }

    /** A pad's four inputs, with anything outside -1 … maxChannel read as -1. */
    static std::array<int, numInputs> Inputs(const KadraPad& pad)
    {
        const auto valid = [](std::int32_t t) { return t >= 0 && t < numChannels ? int(t) : -1; };
        return { valid(pad.fxInput1.Get()), valid(pad.fxInput2.Get()), valid(pad.fxInput3.Get()),
                 valid(pad.fxInput4.Get()) };
    }

    void AddActivePad(int channel, int i)
    {
        auto& list = activePads[static_cast<size_t>(channel)];
        if (std::find(list.begin(), list.end(), i) == list.end())
            list.push_back(i);
    }

    /** Removes i from every list; true when it was in one. */
    bool RemoveFromLists(int i)
    {
        bool removed = false;
        for (auto& list : activePads)
        {
            const auto before = list.size();
            list.erase(std::remove(list.begin(), list.end(), i), list.end());
            removed = removed || list.size() != before;
        }
        return removed;
    }

    /** Before a pad's mode changes: its slots go, and it leaves every channel it held. */
    void OnModeChanging(int i)
    {
        ReleasePad(i);
        if (RemoveFromLists(i))
            Relink();
    }

    void UpdateEditedPadLinks()
    {
        const int e = pads.padBeingEdited.Get();
        if (e != -1 && IsPad(e) && pads.GetPad(e).mode.Get() == KadraPad::ModeType::Effects)
        {
            for (int channel : Inputs(pads.GetPad(e)))
                if (channel != -1)
                    LinkChannel(e, channel);
            return;
        }
        Relink();
    }

    std::array<std::array<sigslot::scoped_connection, 5>, numPads> padConnections;
    std::array<sigslot::scoped_connection, numPads> modeChangingConnections, modeChangedConnections;
    std::array<sigslot::scoped_connection, 5> editedConnections;
    sigslot::scoped_connection editorConnection, enabledConnection;
};
