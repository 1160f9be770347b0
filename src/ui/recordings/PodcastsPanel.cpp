/*
 * Builds the recordings view from its four child panels and lays them out. The children share one
 * FilePlayer and library, and the marker properties link playback and transport. A change of the
 * active property stops the player and is then passed on to the list, playback and export.
 */
#include "ui/recordings/PodcastsPanel.h"

PodcastsPanel::PodcastsPanel(AudioExporter& exporter, PodcastsContent& library, FilePlayer& filePlayer,
                             juce::AudioFormatManager& formats, Property<std::uint64_t>& nextMarkerPosition,
                             Property<std::uint64_t>& previousMarkerPosition, sigslot::signal_st<>& deleteRequest)
    : player(filePlayer), list(library, filePlayer),
      playbackPanel(filePlayer, library, formats, nextMarkerPosition, previousMarkerPosition),
      transportPanel(filePlayer, library, nextMarkerPosition, previousMarkerPosition), exportPanel(exporter, library, filePlayer, deleteRequest)
{
    setOpaque(true);
    addAndMakeVisible(list);
    addAndMakeVisible(playbackPanel);
    addAndMakeVisible(transportPanel);
    addAndMakeVisible(exportPanel);
    activeConnection = active.Changed.connect([this](bool v) { OnActiveChanged(v); });
}

void PodcastsPanel::OnActiveChanged(bool v)
{
    // Playback stops both on entering and on leaving the view, before the children react to the
    // new state.
    player.Stop();
    list.active.Set(v);
    playbackPanel.active.Set(v);
    exportPanel.active.Set(v);
}

void PodcastsPanel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xFF000000u));
}

void PodcastsPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    const int l = std::min(w, 341);
    list.setBounds(0, 0, l, h);
    auto right = juce::Rectangle<int>(l, 0, w - l, h);
    // Slices come off the bottom, and playback gets what is left: a height of 700 leaves 700 - 188
    // - 15 - 45 - 5 = 447.
    const auto area = right.removeFromBottom(std::min(h, 188));
    exportPanel.setBounds(area.reduced(7));
    right.removeFromBottom(15);
    transportPanel.setBounds(right.removeFromBottom(45));
    right.removeFromBottom(5);
    playbackPanel.setBounds(right);
}
