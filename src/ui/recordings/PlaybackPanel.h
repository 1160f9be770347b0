#pragma once
// The recordings view's playback panel: the loaded recording scrolls as a waveform under a fixed play head,
// with a time ruler and its markers, under a thin overview of the whole recording and two zoom buttons.
// Dragging the waveform scrubs like tape; the wheel scrolls; the overview seeks where it is clicked.

#include "audio/formats/RecordingMarkers.h"
#include "audio/streams/FilePlayer.h"
#include "core/Property.h"
#include "recording/PodcastsContent.h"
#include "ui/toolkit/KeyboardFocus.h"
#include "ui/toolkit/WaveformThumbnail.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

class PlaybackPanel : public juce::Component, public juce::Button::Listener, public juce::Timer
{
public:
    /** A marker property holding this value means there is no such marker. */
    static constexpr std::uint64_t noMarker = ~std::uint64_t { 0 };
    static constexpr int timerMs = 100;
    /** The widest window, in seconds, however long the recording. */
    static constexpr double maxWindowSeconds = 7200.0;

    /** The recording's markers as lines (with flags on the main view) and the markers either side of the
        position, published through the two marker properties. */
    class Markers : public juce::Component
    {
    public:
        Markers(FilePlayer& player, juce::AudioFormatManager& formats, Property<std::uint64_t>& nextMarkerPosition,
                Property<std::uint64_t>& previousMarkerPosition, bool withFlags);

        void OnFileChanged(const juce::String& file);
        void Update();
        void paint(juce::Graphics& g) override;

        const RecordingMarkers& GetMarkers() const noexcept { return markers; }
        int GetFirst() const noexcept { return first; }
        int GetLast() const noexcept { return last; }

        Property<int> playHeadX { 0 };
        Property<double> pixelsPerMs { 0.0 };
        Property<std::uint64_t> position { 0 }; // samples

    private:
        /** The range of markers inside the component at the current scale. */
        void UpdateRange();

        FilePlayer& player;
        juce::AudioFormatManager& formats;
        Property<std::uint64_t>& nextMarker;
        Property<std::uint64_t>& previousMarker;
        RecordingMarkers markers;
        int first = -1, last = -1;
        const bool withFlags;
        sigslot::scoped_connection fileConnection, playHeadConnection, scaleConnection, positionConnection;
    };

    /** The time ruler: ten ticks across the window, each with its time. */
    class Timeline : public juce::Component
    {
    public:
        Timeline();
        void paint(juce::Graphics& g) override;

        /** The text under a tick at a time in milliseconds: tenths when the ticks are under a second apart. */
        static juce::String TickText(double ms, double tickSeconds);

        Property<int> playHeadX { 0 };
        Property<std::uint64_t> position { 0 }; // milliseconds
        Property<double> pixelsPerMs { 0.0 };
        Property<double> tickSeconds { 0.0 };

    private:
        sigslot::scoped_connection connections[4];
    };

    /** The red play head over the waveform. */
    class PlayHead : public juce::Component
    {
    public:
        PlayHead() { setOpaque(false); }
        void paint(juce::Graphics& g) override;
    };

    /** The whole recording in a thin strip with the main waveform's window on it; a click or drag seeks. */
    class Overview : public juce::Component
    {
    public:
        Overview(FilePlayer& player, juce::AudioFormatManager& formats, Property<std::uint64_t>& nextMarkerPosition,
                 Property<std::uint64_t>& previousMarkerPosition);

        void OnFilesChanged(const juce::StringArray& files);
        void mouseDown(const juce::MouseEvent& e) override;
        void mouseDrag(const juce::MouseEvent& e) override;
        void paint(juce::Graphics& g) override;
        void resized() override;

        WaveformThumbnail& GetWaveform() noexcept { return waveform; }
        Markers& GetMarkers() noexcept { return markers; }

        sigslot::signal_st<float> seek; // seconds
        Property<float> window { 0.0f }; // seconds

    private:
        void UpdateScale();

        FilePlayer& player;
        WaveformThumbnail waveform;
        Markers markers;
        sigslot::scoped_connection filesConnection, progressConnection, rateConnection;
    };

    PlaybackPanel(FilePlayer& player, PodcastsContent& library, juce::AudioFormatManager& formats,
                  Property<std::uint64_t>& nextMarkerPosition, Property<std::uint64_t>& previousMarkerPosition);
    ~PlaybackPanel() override;

    void OnActiveChanged(bool active);
    void OnFileChanged(const juce::String& file);
    void OnContentChanged();
    void OnZoomChanged(double zoom);
    void SetPositionSeconds(float seconds);
    void PushPosition();

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void timerCallback() override;

    /** The loaded recording's length in seconds; 0 without a stream or rate. */
    double GetDuration() const;
    /** The window at zoom 1 for a recording of d seconds. */
    static double BaseWindow(double durationSeconds);

    double GetZoomMin() const noexcept { return zoomMin; }
    double GetZoomMax() const noexcept { return zoomMax; }
    bool IsDragging() const noexcept { return dragging; }
    Overview& GetOverview() noexcept { return overview; }
    juce::DrawableButton& GetZoomOutButton() noexcept { return zoomOutButton; }
    juce::DrawableButton& GetZoomInButton() noexcept { return zoomInButton; }
    PlayHead& GetPlayHead() noexcept { return playHead; }
    WaveformThumbnail& GetWaveform() noexcept { return waveform; }
    Timeline& GetTimeline() noexcept { return timeline; }
    Markers& GetMarkers() noexcept { return markers; }
    juce::Label& GetNoRecordingsLabel() noexcept { return noRecordings; }

    Property<bool> active { false };
    Property<double> zoom { 1.0 };

private:
    FilePlayer& player;
    PodcastsContent& library;
    Overview overview;
    plexo::Keyless<juce::DrawableButton> zoomOutButton { "zoom out", juce::DrawableButton::ImageOnButtonBackground };
    plexo::Keyless<juce::DrawableButton> zoomInButton { "zoom in", juce::DrawableButton::ImageOnButtonBackground };
    PlayHead playHead;
    WaveformThumbnail waveform;
    Timeline timeline;
    Markers markers;
    juce::Label noRecordings;
    float positionAtMouseDown = 0.0f;
    bool dragging = false;
    bool wasPlaying = false;
    double zoomMin = 0.0, zoomMax = 0.0;
    sigslot::scoped_connection fileConnection, contentConnection;
    sigslot::scoped_connection seekConnection, activeConnection, zoomConnection, rateConnection;
};
