/*
 * Lays out the mixer with an optional pads column at its right and polls their faders and meters.
 * A layout signal from the session only schedules an update; handling it compares the sounds
 * channel's uid, shows or hides pads and shade together, then lays out again. The constructor runs
 * that step once directly and joins the shared clock last, when the panels exist.
 */
#include "ui/main/RecordPanel.h"

void RecordPanel::Shadow::paint(juce::Graphics& g)
{
    g.setGradientFill(gradient);
    g.fillRect(getLocalBounds());
}

void RecordPanel::Shadow::resized()
{
    gradient = juce::ColourGradient(juce::Colour(0x00000000u), 0.0f, 0.0f, juce::Colour(0xff000000u),
                                    float(getWidth()), 0.0f, false);
}

RecordPanel::RecordPanel(Mixer& mixer, HidDevices& hidDevices, TaloPlexoSession& session_, TaloPlexoKadraPads& pads,
                         MultiTrackRecorder& recorder, SoundPadAssigner& assigner, juce::AudioFormatManager& formats,
                         ShowDetailsOverlay& details_, AudioIODevices& audioIODevices,
                         sigslot::signal_st<MainMenuOption>& mainMenu)
    : session(session_), details(details_),
      mixerPanel(std::make_unique<MixerPanel>(mixer, hidDevices, session_, pads, recorder, details_.target,
                                              audioIODevices, mainMenu)),
      shadow(std::make_unique<Shadow>()),
      padsPanel(std::make_unique<KadraPadsPanel>(mixer, recorder, session_, pads, assigner, formats))
{
    shadow->setInterceptsMouseClicks(false, false);
    setOpaque(true);
    addAndMakeVisible(*mixerPanel);
    addChildComponent(*shadow);
    addChildComponent(*padsPanel);

    layoutConnection = session.LayoutChanged.connect([this] { triggerAsyncUpdate(); });
    OnSessionLayoutChanged();
    ViewClock::Shared().Add(*this);
}

RecordPanel::~RecordPanel()
{
    // Leave the clock first, so that no tick reaches a panel that is already reset.
    ViewClock::Remove(*this);
    cancelPendingUpdate();
    padsPanel.reset();
    shadow.reset();
    mixerPanel.reset();
}

void RecordPanel::handleAsyncUpdate() { OnSessionLayoutChanged(); }

void RecordPanel::OnSessionLayoutChanged()
{
    const bool sounds = session.soundsChannel.uid.Get() == ChannelUID { { 8, BaseSessionInfo::None }, 1 };
    shadow->setVisible(sounds);
    padsPanel->setVisible(sounds);
    // Changing a child's visibility does not call resized by itself.
    resized();
}

void RecordPanel::paint(juce::Graphics& g) { g.fillAll(juce::Colours::black); }

// At 1000 wide with the pads shown, a starts at 991: the pads take 644 to 991, the shade 569 to
// 644 and the mixer 0 to 635. The min calls keep widths from going negative in a narrow panel.
void RecordPanel::resized()
{
    const int h = std::max(getHeight() - 18, 0);
    int a = getWidth() >= 9 ? getWidth() - 9 : 0;
    if (padsPanel->isVisible())
    {
        const int p = std::min(a, kPadsWidth);
        a -= p;
        padsPanel->setBounds(a, 9, p, h);
        const int s = std::min(a, kShadowWidth);
        shadow->setBounds(a - s, 9, s, h);
        a -= std::min(a, 9);
    }
    mixerPanel->setBounds(0, 9, a, h);
}

bool RecordPanel::ViewTick()
{
    bool moved = details.UpdateMeters();
    // The poll stands left of the || so that it runs for each strip, even once moved is true.
    for (const auto& strip : mixerPanel->GetStrips())
        moved = strip->PollLevelAndMeter() || moved;
    if (padsPanel->isVisible() && padsPanel->soundsStrip != nullptr)
        moved = padsPanel->soundsStrip->PollLevelAndMeter() || moved;
    return moved;
}
