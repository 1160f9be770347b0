/*
 * Gives mixer view tests a whole engine on fake audio and HID layers, with helpers that fill its
 * session, make strips and feed in devices and mouse presses. Channels and meters are handed out
 * as references into the engine, so what a test changes is what the strips see. A test usually
 * places channels, makes a strip or panel over them, then changes the channels or presses the
 * strip. Whatever is made from the engine must be gone before the fixture's destructor runs.
 */
#pragma once
// The mixer view over a real session and mixer on the fake audio and HID layers.

#include "app/EngineTestSupport.h"
#include "LookAndFeelTestSupport.h"
#include "mixer/Mixer.h"
#include "recording/MultiTrackRecorder.h"
#include "support/Screenshot.h"
#include "ui/mixer/MicrophoneStrip.h"
#include "ui/mixer/MixerPanel.h"
#include "ui/main/RecordPanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace plexo::test {

class MixerViewRig : public LookAndFeelFixture
{
protected:
    // Built in the constructor, so the engine already exists when members and bodies of derived
    // fixtures need it.
    MixerViewRig() { rig.Build(); }
    // Ends the engine while the menu signal and the rest of the rig still exist.
    ~MixerViewRig() override { rig.engine.reset(); }

    TaloPlexoSession& Session() { return *rig.engine->session; }
    Mixer& TheMixer() { return *rig.engine->mixer; }
    MultiTrackRecorder& Recorder() { return *rig.engine->recorder; }

    /** Puts a device channel at a position, bound to {device, type} (type 0 with bitmap 1: another maker). */
    TaloPlexoSession::AudioDeviceChannel& PlaceDevice(int slot, int position, int device = 1, int type = 15,
                                                      bool connected = true)
    {
        auto& c = Session().audioDeviceChannels[size_t(slot)];
        c.uid.Set(ChannelUID { { device, type }, 1 });
        c.name.Set("Mic " + juce::String(slot + 1));
        // Each slot turns the hue by a further 0.15, so neighbouring strips can be told apart in
        // screenshots.
        c.colour.Set(juce::Colour(0xff2f80edu).withRotatedHue(0.15f * float(slot)));
        c.connected.Set(connected);
        c.position.Set(position);
        return c;
    }

    TaloPlexoSession::VirtualChannel& PlaceVirtual(int index, int position)
    {
        auto& c = Session().virtualChannels[size_t(index)];
        // The id is offset by the index, so two virtual channels never share one: index 1 gives {
        // 21, 0 }.
        c.uid.Set(ChannelUID { { 20 + index, 0 }, 3 });
        c.name.Set("SYSTEM");
        c.colour.Set(juce::Colour(0xff9b51e0u));
        c.position.Set(position);
        return c;
    }

    std::vector<Meter>& MetersOf(MixerChannelTypePlexo type) { return TheMixer().channelMeters[type]; }

    std::unique_ptr<Strip> MakeStrip(TaloPlexoSession::Channel& c)
    {
        auto s = std::make_unique<Strip>(c, MetersOf(c.mixerChannelType), TheMixer(), Recorder(), Session(),
                                         c.mixerChannelType, nullptr);
        s->setSize(Strip::kWidth, 425);
        return s;
    }

    // The strip gets the fixture's menu signal, so a test can connect to it and see what the strip
    // asks for.
    std::unique_ptr<MicrophoneStrip> MakeMicrophoneStrip(TaloPlexoSession::AudioDeviceChannel& c)
    {
        auto s = std::make_unique<MicrophoneStrip>(c, MetersOf(c.mixerChannelType), TheMixer(), Recorder(),
                                                   Session(), *rig.engine->hidDevices, menu, c.mixerChannelType);
        s->setSize(Strip::kWidth, 425);
        return s;
    }

    /** Plugs a simulated device and lets the transport and the session take it in; its HID target, or -1
        when none appeared. */
    template <typename Device>
    int PlugSimulated(const std::shared_ptr<Device>& device)
    {
        // The new target is found by comparison with this list, so devices are plugged one at a
        // time.
        const auto before = rig.engine->hidDevices->GetTargets();
        rig.hid.Plug(device);
        // Called directly, so the device is found without waiting for the timer.
        rig.engine->hidDevices->timerCallback();
        rig.engine->session->FlushArrivals(); // the engine's session completes an arrival from a message
        for (int t : rig.engine->hidDevices->GetTargets())
            if (std::find(before.begin(), before.end(), t) == before.end())
                return t;
        return -1;
    }

    // The point is in the component's own coordinates and is also the mouse-down position, so the
    // event is a single click without a drag. No hit test takes place: the caller picks the
    // component that receives it.
    static juce::MouseEvent Press(juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {})
    {
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, mods,
                                juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                                juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false);
    }

    EngineRig rig;
    sigslot::signal_st<MainMenuOption> menu;
};

} // namespace plexo::test
