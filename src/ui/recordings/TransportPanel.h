#pragma once
// The recordings view's row of playback buttons: previous marker, back 15 s, play/pause, forward 30 s and
// next marker. It follows the player's play state and file list and the two marker positions.

#include "audio/streams/FilePlayer.h"
#include "core/Property.h"
#include "recording/PodcastsContent.h"
#include "ui/toolkit/KeyboardFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

class TransportPanel : public juce::Component, public juce::Button::Listener
{
public:
    /** A marker property holding this value means there is no such marker. */
    static constexpr std::uint64_t noMarker = ~std::uint64_t { 0 };

    /** The round play/pause button; its toggle state mirrors the player and a click does not toggle it. */
    class PlayPauseButton : public plexo::Keyless<juce::Button>
    {
    public:
        PlayPauseButton() : plexo::Keyless<juce::Button>(juce::String()) {}
        void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
    };

    TransportPanel(FilePlayer& player, PodcastsContent& library, Property<std::uint64_t>& nextMarkerPosition,
                   Property<std::uint64_t>& previousMarkerPosition);
    ~TransportPanel() override;

    void buttonClicked(juce::Button* button) override;
    void SkipBack();
    void SkipForward();

    void OnSelectionChanged(int index);
    void OnFilesChanged(const juce::StringArray& files);
    void OnPlayingChanged(bool playing);
    void OnNextMarkerChanged(std::uint64_t position);
    void OnPreviousMarkerChanged(std::uint64_t position);

    void paint(juce::Graphics& g) override;
    void resized() override;

    PlayPauseButton& GetPlayPauseButton() { return playPauseButton; }
    juce::DrawableButton& GetNextMarkerButton() { return nextMarkerButton; }
    juce::DrawableButton& GetPreviousMarkerButton() { return previousMarkerButton; }
    juce::DrawableButton& GetBackButton() { return backButton; }
    juce::DrawableButton& GetForwardButton() { return forwardButton; }

private:
    /** Moves by a number of seconds of output audio (negative: back), clamped to the recording. */
    void Skip(int seconds);
    static void SetMarkerButtonState(juce::Button& button, std::uint64_t position);

    FilePlayer& player;
    PodcastsContent& library;
    Property<std::uint64_t>& nextMarker;
    Property<std::uint64_t>& previousMarker;
    PlayPauseButton playPauseButton;
    plexo::Keyless<juce::DrawableButton> nextMarkerButton { "next marker", juce::DrawableButton::ImageStretched };
    plexo::Keyless<juce::DrawableButton> previousMarkerButton { "previous marker", juce::DrawableButton::ImageStretched };
    plexo::Keyless<juce::DrawableButton> backButton { "back 15 seconds", juce::DrawableButton::ImageFitted };
    plexo::Keyless<juce::DrawableButton> forwardButton { "forward 30 seconds", juce::DrawableButton::ImageFitted };
    sigslot::scoped_connection selectionConnection, filesConnection, playingConnection, nextConnection,
        previousConnection;
};
