/*
 * Extends the common strip with an opaque hint that follows showDetails and with a lock that
 * follows the pad bank. Locking first ends the selection, then disables the disc that could start
 * it again.
 */
#include "ui/mixer/SoundsStrip.h"

#include "pads/TaloPlexoKadraPads.h"
#include "ui/toolkit/StripImages.h"
#include "ui/toolkit/BrandFonts.h"

SoundsStrip::DetailOverlay::DetailOverlay()
{
    setOpaque(true);
    setBufferedToImage(true);
}

void SoundsStrip::DetailOverlay::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll(juce::Colour(0xff262626u));
    g.setColour(juce::Colour(0xffbfbfbfu));
    g.setFont(GetFont(0, 14.0f));
    // The text box is shifted up, so its centre lies 38 pixels above the middle of the overlay.
    g.drawFittedText(TRANS("SOUNDS_STRIP_EDIT_HINT"), juce::Rectangle<int>(10, -28, w - 20, h - 20),
                     juce::Justification::centred, 5);
}

SoundsStrip::SoundsStrip(TaloPlexoSession::Channel& channel_, std::vector<Meter>& meters_, Mixer& mixer_,
                         MultiTrackRecorder& recorder_, TaloPlexoSession& session_, TaloPlexoKadraPads& pads)
    : Strip(channel_, meters_, mixer_, recorder_, session_, kSoundsChannel, strip_images::SoundsTile()),
      overlay(std::make_unique<DetailOverlay>())
{
    // Added after the base class's children, so it lies over the fader and meter.
    addChildComponent(*overlay);
    detailsConnection = showDetails.Changed.connect([this](const bool& shown) { overlay->setVisible(shown); });
    lockedConnection = pads.bankLocked.Changed.connect([this](const bool& locked) { OnPadsLockedChanged(locked); });
    // The subscription reports only later changes; a bank that is already locked has to be applied
    // here.
    OnPadsLockedChanged(pads.bankLocked.Get());
}

SoundsStrip::~SoundsStrip() = default;

void SoundsStrip::OnPadsLockedChanged(bool locked)
{
    if (locked)
        showDetails.Set(false);
    channelDisc.setEnabled(!locked);
}

void SoundsStrip::RemoveChannel()
{
    // The layout change may delete this strip: nothing of it is touched afterwards.
    session.RemoveChannel(ChannelUID { { 8, 0 }, 1 });
}

void SoundsStrip::resized()
{
    Strip::resized();
    const int w = getWidth(), h = getHeight();
    const int t = std::min(h, 120);
    // The upper 120 pixels stay uncovered, which keeps the name and the disc in reach.
    overlay->setBounds(0, t, w, h - t);
}
