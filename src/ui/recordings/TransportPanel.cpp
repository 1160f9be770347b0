/*
 * Lays out the playback buttons, turns their clicks into player calls and draws the play/pause
 * button. State flows back through Changed signals, so the play button shows what the player
 * reports and not what was clicked. The marker positions are properties owned by the caller and
 * read again at each click. The constructor connects the handlers and then calls them once, since
 * a signal says nothing about the value already held. The player, library and marker properties
 * are kept by reference and must outlive the panel.
 */
#include "ui/recordings/TransportPanel.h"

#include "ui/recordings/PlaybackImages.h"

#include <algorithm>
#include <cmath>

namespace {

void SetMarkerImages(juce::DrawableButton& button, bool next)
{
    auto normal = plexo::playback::MarkerImage(next);
    // The order matters, as replaceColour looks for an exact colour. White becomes F9F9F9 first,
    // and the pressed and disabled copies then search for F9F9F9, not white.
    normal->replaceColour(juce::Colour(0xFFFFFFFFu), juce::Colour(0xFFF9F9F9u));
    auto down = normal->createCopy();
    down->replaceColour(juce::Colour(0xFFF9F9F9u), juce::Colour(0xFFCFCFCFu));
    auto disabled = normal->createCopy();
    disabled->replaceColour(juce::Colour(0xFFF9F9F9u), juce::Colour(0x80F9F9F9u));
    // The button keeps its own copies, so the local drawables may go at the end of this function.
    // The second four are the toggled-on images and match the first four.
    button.setImages(normal.get(), normal.get(), down.get(), disabled.get(), normal.get(), normal.get(), down.get(),
                     disabled.get());
}

} // namespace

TransportPanel::TransportPanel(FilePlayer& filePlayer, PodcastsContent& content,
                               Property<std::uint64_t>& nextMarkerPosition,
                               Property<std::uint64_t>& previousMarkerPosition)
    : player(filePlayer), library(content), nextMarker(nextMarkerPosition), previousMarker(previousMarkerPosition)
{
    setOpaque(true);
    addAndMakeVisible(playPauseButton);
    playPauseButton.addListener(this);

    for (auto* b : { &nextMarkerButton, &previousMarkerButton })
    {
        SetMarkerImages(*b, b == &nextMarkerButton);
        addAndMakeVisible(*b);
        b->addListener(this);
    }

    const auto back = plexo::playback::SkipImage(false);
    backButton.setImages(back.get());
    // The skip buttons use onClick, while the play and marker buttons go through buttonClicked.
    backButton.onClick = [this] { SkipBack(); };
    addAndMakeVisible(backButton);
    const auto forward = plexo::playback::SkipImage(true);
    forwardButton.setImages(forward.get());
    forwardButton.onClick = [this] { SkipForward(); };
    addAndMakeVisible(forwardButton);

    selectionConnection = library.selected.Changed.connect([this](const int32_t& i) { OnSelectionChanged(i); });
    filesConnection = player.paths.Changed.connect([this](const juce::StringArray& f) { OnFilesChanged(f); });
    playingConnection = player.isPlaying.Changed.connect([this](const bool& v) { OnPlayingChanged(v); });
    nextConnection = nextMarker.Changed.connect([this](const std::uint64_t& p) { OnNextMarkerChanged(p); });
    previousConnection = previousMarker.Changed.connect([this](const std::uint64_t& p) { OnPreviousMarkerChanged(p); });

    // This call also sets the first state of both marker buttons, because OnSelectionChanged reads
    // the two marker properties again.
    OnSelectionChanged(library.selected.Get());
    OnFilesChanged(player.paths.Get());
    OnPlayingChanged(player.isPlaying.Get());
}

TransportPanel::~TransportPanel()
{
    playPauseButton.removeListener(this);
    nextMarkerButton.removeListener(this);
    previousMarkerButton.removeListener(this);
}

void TransportPanel::SetMarkerButtonState(juce::Button& button, std::uint64_t position)
{
    // Position 0 is a real marker and leaves the button enabled; the largest 64-bit value alone
    // means none.
    const bool enabled = position != noMarker;
    button.setEnabled(enabled);
    button.setAlpha(enabled ? 1.0f : 128.0f / 255.0f);
}

void TransportPanel::OnSelectionChanged(int)
{
    OnNextMarkerChanged(nextMarker.Get());
    OnPreviousMarkerChanged(previousMarker.Get());
}

void TransportPanel::OnNextMarkerChanged(std::uint64_t position)
{
    SetMarkerButtonState(nextMarkerButton, position);
}

void TransportPanel::OnPreviousMarkerChanged(std::uint64_t position)
{
    SetMarkerButtonState(previousMarkerButton, position);
}

void TransportPanel::OnFilesChanged(const juce::StringArray& files)
{
    // A list whose first path is empty counts as no file. Disabling the panel also disables its
    // buttons, while each marker button keeps its own enabled flag for when the panel returns.
    const bool enabled = !files.isEmpty() && files[0].isNotEmpty();
    setEnabled(enabled);
    setAlpha(enabled ? 1.0f : 0.5f);
    repaint();
}

void TransportPanel::OnPlayingChanged(bool playing)
{
    // Without dontSendNotification the change would count as a click and reach buttonClicked,
    // which would call the player again.
    playPauseButton.setToggleState(playing, juce::dontSendNotification);
}

void TransportPanel::buttonClicked(juce::Button* button)
{
    if (button == &previousMarkerButton || button == &nextMarkerButton)
    {
        const auto target = (button == &nextMarkerButton ? nextMarker : previousMarker).Get();
        // The property is read at click time, and the test keeps the no-marker value from being
        // sent as a position.
        if (target != noMarker)
            player.SetPosition(target);
    }
    else if (button == &playPauseButton)
    {
        // The request, not isPlaying: a pause from elsewhere shows only on the player's next tick, and
        // Play on a playing player would start the file again.
        if (player.IsPlayRequested())
            player.Pause();
        else
            player.Play();
    }
}

void TransportPanel::Skip(int seconds)
{
    // The step is in output samples, like the length and the position, whatever the file's own rate.
    const std::uint64_t length = player.GetLength();
    if (length == 0 || player.GetFileStream().GetFileSampleRate() <= 0.0)
        return;
    // At 48000 Hz, 15 seconds is a step of 720000 samples. The sums are in double because 300000 -
    // 720000 would wrap round in unsigned arithmetic; here it goes negative and is clamped to 0.
    // Forward from 4000000 in a length of 5000000, the 1440000 step passes the end and stops at
    // 5000000.
    const double step = std::trunc(player.sampleRate.Get() * std::abs(seconds));
    const double at = static_cast<double>(player.position.load());
    const double target = seconds < 0 ? std::max(0.0, at - step) : std::min(static_cast<double>(length), at + step);
    player.SetPosition(static_cast<std::uint64_t>(target));
}

void TransportPanel::SkipBack()
{
    Skip(-15);
}

void TransportPanel::SkipForward()
{
    Skip(30);
}

void TransportPanel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xFF000000u));
}

void TransportPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    // The play button sits in the middle and the others are placed outward from it. At a width of
    // 400 it starts at 177, with forward at 237 and next marker at 285 on the right, back at 129
    // and previous marker at 90 on the left.
    const int px = (w - 45) / 2;
    playPauseButton.setBounds(px, (h - 45) / 2, 45, 45);

    // Slots shrink to the room left; a button keeps its size, centred on its slot.
    const auto place = [h](juce::Component& c, juce::Rectangle<int> slot, int bw, int bh) {
        c.setBounds(slot.getX() + (slot.getWidth() - bw) / 2, (h - bh) / 2, bw, bh);
    };
    auto right = juce::Rectangle<int>(px + 45, 0, std::max(0, w - (px + 45)), h);
    right.removeFromLeft(15);
    place(forwardButton, right.removeFromLeft(33), 33, 36);
    right.removeFromLeft(15);
    place(nextMarkerButton, right.removeFromLeft(24), 24, 24);

    // Mirrors the right side by cutting from the right edge, so the skip button again lies nearest
    // to the play button.
    auto left = juce::Rectangle<int>(0, 0, std::max(0, px), h);
    left.removeFromRight(15);
    place(backButton, left.removeFromRight(33), 33, 36);
    left.removeFromRight(15);
    place(previousMarkerButton, left.removeFromRight(24), 24, 24);
}

void TransportPanel::PlayPauseButton::paintButton(juce::Graphics& g, bool, bool)
{
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    g.setColour(juce::Colour(0xFFFFFFFFu));
    g.fillEllipse(0.0f, 0.0f, w, h);
    g.setColour(juce::Colour(0xFF000000u));
    // The symbol has a 10 pixel margin on each side; the max keeps a tiny button from giving
    // negative sizes.
    const float W = std::max(w - 20.0f, 0.0f), H = std::max(h - 20.0f, 0.0f);
    if (getToggleState())
    {
        // Two bars of width m with a gap of m / 2 span 2.5 m, centred in W = 3.5 m. At 45 pixels W
        // is 25 and m about 7.14, so the bars start near 13.6 and 24.3.
        const float m = W / 3.5f;
        const float x1 = 10.0f + m / 2.0f;
        g.fillRect(x1, 10.0f + m / 4.0f, m, H - m / 2.0f);
        g.fillRect(x1 + m + m / 2.0f, 10.0f + m / 4.0f, m, H - m / 2.0f);
    }
    else
    {
        juce::Path p;
        // The triangle starts at 16 and not 10 to look centred: at 45 pixels its tip is at 35,
        // which puts its centre of mass near 22.3, close to the middle at 22.5.
        p.addTriangle(16.0f, 10.0f, 16.0f, 10.0f + H, 16.0f + std::max(w - 26.0f, 0.0f), 10.0f + H / 2.0f);
        g.fillPath(p);
    }
}
