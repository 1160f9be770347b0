/*
 * Extends Strip with an input panel that follows the strip's selection. A change of showDetails
 * runs OnShowDetailsChanged, which switches the mixer's meter point for this channel type, enables
 * both sub-panels and shows their container. While it shows, polling feeds the input meter as well
 * as the strip's own.
 */
#include "ui/mixer/SystemStrip.h"

#include "mixer/Mixer.h"

SystemStrip::SystemStrip(TaloPlexoSession::Channel& channel_, std::vector<Meter>& meters_, Mixer& mixer_,
                         MultiTrackRecorder& recorder_, TaloPlexoSession& session_, MixerChannelTypePlexo type)
    : Strip(channel_, meters_, mixer_, recorder_, session_, type, nullptr),
      inputPanel(std::make_unique<FillComponent>(juce::Colour(0xff262626u), 0, 3.0f)),
      levelPanel(std::make_unique<InputLevelPanel>(channel_, juce::Colour(0xff262626u), juce::Colour(0xff3f4245u))),
      meterPanel(std::make_unique<InputMeterPanel>(channel_, meters_, juce::Colour(0xff262626u)))
{
    if (auto icon = CreateChannelTypeIcon(type))
    {
        icon->replaceColour(juce::Colours::white, juce::Colours::black);
        channelDisc.icon = std::move(icon);
    }
    channelDisc.repaint();

    inputPanel->addAndMakeVisible(*meterPanel);
    inputPanel->addAndMakeVisible(*levelPanel);
    addChildComponent(*inputPanel);

    detailsConnection = showDetails.Changed.connect([this](const bool& shown) { OnShowDetailsChanged(shown); });
}

SystemStrip::~SystemStrip()
{
    // showDetails lives in Strip and outlives the panels, so the handler must be cut off before
    // they go.
    detailsConnection.disconnect();
}

void SystemStrip::OnShowDetailsChanged(bool shown)
{
    // The mixer keeps one meter point per channel type; 0 meters the input while the panel shows.
    const auto index = static_cast<size_t>(channelType);
    if (index < mixer.meterSources.size())
        mixer.meterSources[index].store(shown ? 0 : 1, std::memory_order_release);
    meterPanel->enabled.Set(shown);
    levelPanel->enabled.Set(shown);
    inputPanel->setVisible(shown);
}

bool SystemStrip::PollLevelAndMeter()
{
    const bool moved = Strip::PollLevelAndMeter();
    // FeedMeter stands left of the || so that it runs even when the fader or main meter has
    // already moved.
    if (showDetails.Get())
        return FeedMeter(*meterPanel->meter, meterPanel->readings, channel.stereo.Get()) || moved;
    return moved;
}

void SystemStrip::resized()
{
    Strip::resized();
    const int w = getWidth(), h = getHeight();
    // A strip 300 high gives the panel 160; one under 140 gives it 0, never a negative height.
    const int t = std::min(h, 140);
    inputPanel->setBounds(0, t, w, h - t);
    const int x0 = (w - 110) / 2;
    meterPanel->setBounds(x0, 0, 110, 15);
    levelPanel->setBounds(x0, 15, 110, 70);
}
