/*
 * Lays out one strip per placed channel in a horizontally scrolling row, with the add button at
 * its end. Session layout changes are deferred to an asynchronous update, which throws all strips
 * away and builds them again in order of position. The shared detailsTarget ties the device strips
 * together: a strip that opens its details writes its type there, and the change closes the
 * details of the other device strips. The recording state and the selected mix control only the
 * add button.
 */
#include "ui/mixer/MixerPanel.h"

#include "mixer/Mixer.h"
#include "recording/MultiTrackRecorder.h"
#include "ui/mixer/MicrophoneStrip.h"
#include "ui/mixer/NonTaloStrip.h"
#include "ui/mixer/SystemStrip.h"

MixerPanel::MixerPanel(Mixer& mixer_, HidDevices& hid_, TaloPlexoSession& session_, TaloPlexoKadraPads& pads,
                       MultiTrackRecorder& recorder_, Property<MixerChannelTypePlexo>& detailsTarget_,
                       AudioIODevices& audioIODevices_, sigslot::signal_st<MainMenuOption>& mainMenu_)
    : addButton(std::make_unique<NewStripButton>(hid_, session_, pads)), mixer(mixer_), hid(hid_),
      session(session_), recorder(recorder_), detailsTarget(detailsTarget_), audioIODevices(audioIODevices_),
      mainMenu(mainMenu_)
{
    content.addAndMakeVisible(*addButton);
    setOpaque(true);
    viewport.setViewedComponent(&content, false);
    // No vertical bar and no vertical scrolling: the content always gets the panel's full height,
    // so only sideways movement is of use.
    viewport.setScrollBarsShown(false, true, false, false);
    addAndMakeVisible(viewport);

    connections[0] = recorder.state.Changed.connect(
        [this](const MultiTrackRecorder::RecordState& s) { OnRecordStateChanged(s); });
    connections[1] = session.LayoutChanged.connect([this] { OnSessionLayoutChanged(); });
    connections[2] = session.selectedMix.Changed.connect([this](const MixTypePlexo& m) { OnCurrentMixChanged(m); });
    connections[3] = addButton->added.connect([this] { ScrollToEnd(); });
    connections[4] = detailsTarget.Changed.connect(
        [this](const MixerChannelTypePlexo& t) { OnDetailsTargetChanged(t); });

    // Comes after the connections, so that the reset of detailsTarget inside already reaches
    // OnDetailsTargetChanged.
    RebuildStrips();
    OnRecordStateChanged(recorder.state.Get());
    OnCurrentMixChanged(session.selectedMix.Get());
}

MixerPanel::~MixerPanel()
{
    // A rebuild still pending must not run on a half-destroyed panel. The connections go before
    // the strips whose signals they are attached to.
    cancelPendingUpdate();
    stripConnections.clear();
    strips.clear();
}

// Deferring merges several layout changes into one rebuild, and a change set off from within a
// strip does not destroy that strip while its code is still running.
void MixerPanel::OnSessionLayoutChanged() { triggerAsyncUpdate(); }

void MixerPanel::handleAsyncUpdate() { RebuildStrips(); }

TaloPlexoSession::Channel* MixerPanel::FindChannelAt(int position) const
{
    // An empty uid marks an unused channel, whose position is ignored. If two channels claim one
    // position, the first found wins, device channels before virtual ones.
    auto placed = [position](TaloPlexoSession::Channel& c) {
        return !plexo::IsEmpty(c.uid.Get()) && c.position.Get() == position;
    };
    for (size_t i = 0; i < 4; ++i)
        if (placed(session.audioDeviceChannels[i]))
            return &session.audioDeviceChannels[i];
    for (size_t i = 0; i < 2; ++i)
        if (placed(session.virtualChannels[i]))
            return &session.virtualChannels[i];
    return nullptr;
}

// Returns null for a channel without meters or of a type that has no strip here; RebuildStrips
// then leaves it out. The type range check is what makes the cast to AudioDeviceChannel valid.
std::unique_ptr<Strip> MixerPanel::MakeStrip(TaloPlexoSession::Channel& channel)
{
    const auto type = channel.mixerChannelType;
    auto found = mixer.channelMeters.find(type);
    if (found == mixer.channelMeters.end())
        return nullptr;
    auto& meters = found->second;

    if (type >= kDeviceChannel1 && type <= kDeviceChannel4)
    {
        auto& device = static_cast<TaloPlexoSession::AudioDeviceChannel&>(channel);
        if (plexo::IsOtherMakersDevice(device.uid.Get()))
            return std::make_unique<NonTaloStrip>(device, meters, mixer, recorder, session, type, audioIODevices);
        auto strip = std::make_unique<MicrophoneStrip>(device, meters, mixer, recorder, session, hid, mainMenu, type);
        // Only opening is passed on. When the target moves from channel 1 to channel 2, strip 1 is
        // switched off in turn, and reacting to that would disturb the target just set.
        stripConnections.push_back(strip->showDetails.Changed.connect([this, type](const bool& on) {
            if (on)
                detailsTarget.Set(type);
        }));
        return strip;
    }
    if (type == kVirtualChannel1 || type == kVirtualChannel2)
        return std::make_unique<SystemStrip>(channel, meters, mixer, recorder, session, type);
    return nullptr;
}

void MixerPanel::RebuildStrips()
{
    stripConnections.clear();
    strips.clear();

    // Positions give the order, not the place: channels at positions 0 and 2 become neighbouring
    // strips without a gap.
    for (int p = 0; p < kMaxStrips; ++p)
        if (auto* channel = FindChannelAt(p); channel != nullptr && channel->mixerChannelType != kStreamOutput)
            if (auto strip = MakeStrip(*channel))
                strips.push_back(std::move(strip));

    for (auto& s : strips)
        content.addAndMakeVisible(*s);

    // kStreamOutput never matches a device strip, so this closes the details of all of them after
    // a rebuild.
    detailsTarget.Set(kStreamOutput);
    resized();
}

void MixerPanel::OnRecordStateChanged(MultiTrackRecorder::RecordState state)
{
    addButton->setEnabled(state == MultiTrackRecorder::Stopped);
}

// Hiding the button does not shorten the row; resized reserves its width in every mix.
void MixerPanel::OnCurrentMixChanged(MixTypePlexo mix) { addButton->setVisible(mix == kStreamMix); }

void MixerPanel::ScrollToEnd()
{
    // Content 900 wide in a view of 600 scrolls to 300; content narrower than the view stays at 0.
    viewport.setViewPosition(std::max(content.getWidth() - viewport.getViewWidth(), 0), 0);
}

void MixerPanel::OnDetailsTargetChanged(MixerChannelTypePlexo target)
{
    for (auto& s : strips)
        if (s->GetChannelType() >= kDeviceChannel1 && s->GetChannelType() <= kDeviceChannel4)
            s->showDetails.Set(s->GetChannelType() == target);
}

void MixerPanel::paint(juce::Graphics& g) { g.fillAll(juce::Colours::black); }

void MixerPanel::resized()
{
    // A window resize keeps the position the user scrolled to; a rebuild keeps the one it found.
    if (!strips.empty() || content.getWidth() > 0)
        savedViewX = viewport.getViewPositionX();
    // The scroll position is read above, before any bounds change, because the viewport may move
    // it when the content shrinks. It is restored last, once content and viewport have their final
    // sizes to limit it against.
    const int h = getHeight();
    const int n = int(strips.size());
    for (int i = 0; i < n; ++i)
        strips[size_t(i)]->setBounds(kStripPitch * i, 0, Strip::kWidth, h);
    addButton->setBounds(kStripPitch * n, 0, kAddButtonWidth, h);
    content.setBounds(0, 0, kStripPitch * n + kAddButtonWidth, h);
    viewport.setBounds(8, 0, std::max(getWidth() - 8, 0), h);
    viewport.setViewPosition(savedViewX, 0);
}
