/*
 * Declares the component that owns the four recordings panels and switches them through one active
 * property. Callers set that property, and its signal runs OnActiveChanged.
 */
#pragma once
// The recordings view: the recordings list at the left; playback, transport and export at the right.

#include "audio/streams/FilePlayer.h"
#include "core/Property.h"
#include "core/Signals.h"
#include "recording/AudioExporter.h"
#include "recording/PodcastsContent.h"
#include "ui/recordings/ExportPanel.h"
#include "ui/recordings/PlaybackPanel.h"
#include "ui/recordings/Recordings.h"
#include "ui/recordings/TransportPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

class PodcastsPanel : public juce::Component
{
public:
    PodcastsPanel(AudioExporter& exporter, PodcastsContent& library, FilePlayer& player,
                  juce::AudioFormatManager& formats, Property<std::uint64_t>& nextMarkerPosition,
                  Property<std::uint64_t>& previousMarkerPosition, sigslot::signal_st<>& deleteRequest);

    void OnActiveChanged(bool v);
    void paint(juce::Graphics& g) override;
    void resized() override;


    Property<bool> active { false };

private:
    // Held by reference, like the constructor's other services, so it must outlive this panel.
    FilePlayer& player;
    Recordings list;
    PlaybackPanel playbackPanel;
    TransportPanel transportPanel;
    ExportPanel exportPanel;
    // Declared last and therefore destroyed first, which disconnects the handler before the panels
    // it uses are gone.
    sigslot::scoped_connection activeConnection;
};
