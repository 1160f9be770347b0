#pragma once
// The mixer view: the mixer panel, a shade over its right end and the pads column while the session has a
// sounds channel. Its tick on the views' clock (ViewClock, 50 ms while anything moves) is the one clock of the
// view's faders and meters.

#include "devices/audio/AudioIODevices.h"
#include "core/Signals.h"
#include "devices/hid/HidDevices.h"
#include "mixer/Mixer.h"
#include "pads/SoundPadAssigner.h"
#include "pads/TaloPlexoKadraPads.h"
#include "recording/MultiTrackRecorder.h"
#include "session/TaloPlexoSession.h"
#include "ui/mixer/MixerPanel.h"
#include "ui/mixer/ShowDetailsOverlay.h"
#include "ui/pads/KadraPadsPanel.h"
#include "ui/toolkit/FillComponent.h"
#include "ui/toolkit/MainMenuOption.h"
#include "ui/toolkit/ViewClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class RecordPanel : public juce::Component, public ViewClock::Client, private juce::AsyncUpdater
{
public:
    /** A shade from transparent at the left to black at the right; lets every click through. */
    class Shadow : public juce::Component
    {
    public:
        void paint(juce::Graphics& g) override;
        void resized() override;

        juce::ColourGradient gradient;
    };

    static constexpr int kTickMs = 50;
    static constexpr int kPadsWidth = 347;
    static constexpr int kShadowWidth = 75;

    RecordPanel(Mixer& mixer, HidDevices& hidDevices, TaloPlexoSession& session, TaloPlexoKadraPads& pads,
                MultiTrackRecorder& recorder, SoundPadAssigner& assigner, juce::AudioFormatManager& formats,
                ShowDetailsOverlay& details, AudioIODevices& audioIODevices,
                sigslot::signal_st<MainMenuOption>& mainMenu);
    ~RecordPanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    /** The tick: every strip's fader and meter, the details meter; returns whether any of them moved. */
    bool ViewTick() override;
    void timerCallback() { ViewTick(); }

    /** Shows the pads column and the shade only while the sounds channel is placed, then lays out. */
    void OnSessionLayoutChanged();

    TaloPlexoSession& session;
    ShowDetailsOverlay& details;
    std::unique_ptr<MixerPanel> mixerPanel;
    std::unique_ptr<Shadow> shadow;
    std::unique_ptr<KadraPadsPanel> padsPanel;

private:
    void handleAsyncUpdate() override;

    sigslot::scoped_connection layoutConnection;
};
