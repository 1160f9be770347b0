#pragma once
// The scrolling row of channel strips with the add-channel button after the last one. It rebuilds its strips
// after every change of the session's channel layout - once the signal's handler has returned, since the
// change may come from a strip's own remove button - and keeps the horizontal scroll position.

#include "devices/audio/AudioIODevices.h"
#include "core/MixerNumbering.h"
#include "core/Property.h"
#include "core/Signals.h"
#include "devices/hid/HidDevices.h"
#include "mixer/Meter.h"
#include "mixer/Mixer.h"
#include "pads/TaloPlexoKadraPads.h"
#include "recording/MultiTrackRecorder.h"
#include "session/TaloPlexoSession.h"
#include "ui/mixer/NewStripButton.h"
#include "ui/mixer/Strip.h"
#include "ui/toolkit/FillComponent.h"
#include "ui/toolkit/MainMenuOption.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class MixerPanel : public juce::Component, private juce::AsyncUpdater
{
public:
    static constexpr int kMaxStrips = 6;
    static constexpr int kStripPitch = 156;
    static constexpr int kAddButtonWidth = 35;

    MixerPanel(Mixer& mixer, HidDevices& hid, TaloPlexoSession& session, TaloPlexoKadraPads& pads,
               MultiTrackRecorder& recorder, Property<MixerChannelTypePlexo>& detailsTarget,
               AudioIODevices& audioIODevices, sigslot::signal_st<MainMenuOption>& mainMenu);
    ~MixerPanel() override;

    /** Asks for a rebuild after the current message. */
    void OnSessionLayoutChanged();
    /** Deletes the strips and builds them again from the session. */
    void RebuildStrips();
    void OnRecordStateChanged(MultiTrackRecorder::RecordState state);
    void OnCurrentMixChanged(MixTypePlexo mix);
    void ScrollToEnd();
    void OnDetailsTargetChanged(MixerChannelTypePlexo target);

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** The channel placed at a position: device channels 1-4, then the first two virtual channels. */
    TaloPlexoSession::Channel* FindChannelAt(int position) const;

    const std::vector<std::unique_ptr<Strip>>& GetStrips() const noexcept { return strips; }

    juce::Viewport viewport;
    juce::Component content;
    std::unique_ptr<NewStripButton> addButton;

private:
    void handleAsyncUpdate() override;
    std::unique_ptr<Strip> MakeStrip(TaloPlexoSession::Channel& channel);

    Mixer& mixer;
    HidDevices& hid;
    TaloPlexoSession& session;
    MultiTrackRecorder& recorder;
    Property<MixerChannelTypePlexo>& detailsTarget;
    AudioIODevices& audioIODevices;
    sigslot::signal_st<MainMenuOption>& mainMenu;
    std::vector<std::unique_ptr<Strip>> strips;
    std::vector<sigslot::scoped_connection> stripConnections;
    int savedViewX = 0;
    std::array<sigslot::scoped_connection, 5> connections;
};
