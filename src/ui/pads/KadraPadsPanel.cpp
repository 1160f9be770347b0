/*
 * Puts the sounds channel's strip beside the pad bank and keeps the colour and dimming of the
 * column in step with the session and the pads. The strip is replaced whenever the session's
 * layout changes, while the bank and the shade live as long as the panel. Whatever refers to the
 * strip, meaning the link and the connection to `showDetails`, has to be released before the strip
 * and made again for the new one.
 */
#include "ui/pads/KadraPadsPanel.h"

#include "mixer/Mixer.h"
#include "ui/toolkit/BrandFonts.h"

namespace {

constexpr int kStripWidth = 146;

juce::Colour ColumnColour(bool editMode)
{
    return GetUIColour(editMode ? 12 : 10);
}

} // namespace

KadraPadsPanel::KadraPadsPanel(Mixer& theMixer, MultiTrackRecorder& theRecorder, TaloPlexoSession& theSession,
                               TaloPlexoKadraPads& thePads, SoundPadAssigner& assigner,
                               juce::AudioFormatManager& formatManager)
    : mixer(theMixer),
      recorder(theRecorder),
      session(theSession),
      pads(thePads),
      bank(std::make_unique<KadraPadsBank>(theSession, thePads, assigner, formatManager)),
      shade(std::make_unique<FillComponent>(juce::Colour(0x80000000u), 0, 3.0f))
{
    addAndMakeVisible(*bank);
    // Added after the bank, so that it lies over the bank when shown.
    addChildComponent(*shade);

    disabledConnection = session.soundsChannel.currentMix.disabled.Changed.connect([this](const bool&) { UpdateDimming(); });
    mixConnection = session.selectedMix.Changed.connect([this](const MixTypePlexo&) { UpdateDimming(); });
    editModeConnection = pads.keyboardBlocked.Changed.connect([this](const bool&) { repaint(); });
    // The strip's own remove button emits LayoutChanged: rebuild after the emission has returned.
    layoutConnection = session.LayoutChanged.connect([this] { triggerAsyncUpdate(); });

    RebuildSoundsStrip();
    // OnEditModeChanged runs only on a change, so the starting colour is set here.
    bank->background.Set(ColumnColour(soundsStrip->showDetails.Get()));
    UpdateDimming();
    repaint();
}

KadraPadsPanel::~KadraPadsPanel()
{
    // A rebuild may still be queued; it must not run on a panel that is being destroyed.
    cancelPendingUpdate();
    editLink.Reset();
    stripConnection.disconnect();
    soundsStrip.reset();
}

void KadraPadsPanel::handleAsyncUpdate()
{
    // Several layout changes before this call lead to a single rebuild.
    RebuildSoundsStrip();
}

void KadraPadsPanel::RebuildSoundsStrip()
{
    if (soundsStrip != nullptr)
    {
        editLink.Reset();
        stripConnection.disconnect();
        removeChildComponent(soundsStrip.get());
        soundsStrip.reset();
    }
    soundsStrip = std::make_unique<SoundsStrip>(session.soundsChannel, mixer.channelMeters[kSoundsChannel], mixer,
                                                recorder, session, pads);
    // Connected before the link is made, so a change the link makes to `showDetails` already
    // updates the colours.
    stripConnection = soundsStrip->showDetails.Changed.connect(&KadraPadsPanel::OnEditModeChanged, this);
    editLink = pads.keyboardBlocked.Link(soundsStrip->showDetails);
    addAndMakeVisible(*soundsStrip);
    resized();
}

void KadraPadsPanel::OnEditModeChanged(const bool& on)
{
    // The bank paints its own background, so it needs the colour as well as the rim that this
    // panel paints around it.
    bank->background.Set(ColumnColour(on));
    repaint();
}

void KadraPadsPanel::UpdateDimming()
{
    // With `kStreamMix` selected the column stays undimmed, even if the channel is disabled in
    // `currentMix`.
    const bool dim = session.soundsChannel.currentMix.disabled.Get() && session.selectedMix.Get() != kStreamMix;
    shade->setVisible(dim);
    bank->dimmed.Set(dim);
}

void KadraPadsPanel::paint(juce::Graphics& g)
{
    g.setColour(ColumnColour(soundsStrip != nullptr && soundsStrip->showDetails.Get()));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 4.0f);
}

void KadraPadsPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    // A panel 364 wide gives the strip 146, the shade 218 and the bank 208, inset by 5 on each
    // side. In a panel narrower than the strip, the bank and the shade shrink to no width.
    const int s = std::min(W, kStripWidth);
    if (soundsStrip != nullptr)
        soundsStrip->setBounds(0, 0, s, H);
    shade->setBounds(s, 0, W - s, H);
    bank->setBounds(s + 5, 5, std::max(W - s - 10, 0), std::max(H - 10, 0));
}
