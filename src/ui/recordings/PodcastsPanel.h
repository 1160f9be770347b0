#pragma once
// The recordings view: the recordings list at the left; playback, transport and export at the right.

#include "app/TaloPlexoEngine.h"
#include "ui/main/StandIns.h"
#include "ui/recordings/ExportPanel.h"
#include "ui/recordings/Recordings.h"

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

    Recordings& GetList() { return list; }
    ExportPanel& GetExportPanel() { return exportPanel; }

    Property<bool> active { false };

private:
    FilePlayer& player;
    Recordings list;
    plexo::standin::PlaybackPanel playbackPanel;
    plexo::standin::TransportPanel transportPanel;
    ExportPanel exportPanel;
    sigslot::scoped_connection activeConnection;
};
