#pragma once
// The waveform of a recording as a row of rounded bars, scrolled so that the play position stays under the
// play head. A worker thread reads the files and fills three screens of columns around the position.

#include "core/DBCurve.h"
#include "core/Property.h"
#include "core/Signals.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class WaveformThumbnail : public juce::Component,
                          public juce::Thread,
                          public juce::MultiTimer,
                          private juce::AsyncUpdater
{
public:
    WaveformThumbnail(juce::AudioFormatManager& formats, std::unique_ptr<DBCurve> curve);
    ~WaveformThumbnail() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void run() override;
    void timerCallback(int timerID) override;

    Property<juce::String> file;
    Property<juce::StringArray> files;
    Property<double> sampleRate { 0.0 };
    Property<int> playHeadX { 0 };
    Property<std::uint64_t> position { 0 };
    Property<double> pixelsPerMillisecond { 0.0 };
    Property<int> columnWidth { 1 };
    Property<juce::Colour> backgroundColour { juce::Colour(0xffffffff) };
    Property<juce::Colour> waveformColour { juce::Colour(0xff000000) };
    Property<bool> mirrored { false };

    /** One screen of columns. */
    struct Block
    {
        double start = 0.0;
        std::atomic<double> filledTo { 0.0 };
        std::atomic<bool> done { false };
        /** (minimum, maximum) per column, both floats in one word so that painting never sees half a pair. */
        std::vector<std::atomic<std::uint64_t>> columns;
    };

    static constexpr float kNotComputed = -9999.9f;
    static std::uint64_t PackColumn(float lo, float hi) noexcept;
    static std::pair<float, float> UnpackColumn(std::uint64_t packed) noexcept;

    /** Read access for owners, tests and benchmarks. */
    std::uint64_t GetTotalLength() const noexcept { return totalLength; }
    double GetSamplesPerColumn() const noexcept { return samplesPerColumn.load(); }
    const Block& GetBlock(int index) const { return *blocks[size_t(index)]; }
    /** True when every page holds all of its columns (or there is nothing to fill). */
    bool IsFilled() const;
    /** Repaints the worker asked for (the message thread coalesces them). */
    std::uint64_t GetRepaintRequests() const noexcept { return repaintRequests.load(); }

private:
    void OnFileChanged(const juce::String& path);
    void OnFilesChanged(const juce::StringArray& list);
    void OnSampleRateChanged();
    void OnPositionChanged();
    void OnZoomChanged();
    bool RefreshLayout();
    void Relayout();
    bool ScrollBlocks();
    void UpdateCovered();
    bool LayoutParametersValid() const;
    double Span(const Block& block) const;
    void ResetBlock(Block& block, double start, std::size_t numColumns, std::uint64_t fill);
    /** Fills the next column of a page; returns false when the pass must end. */
    void FillNextColumn(Block& block);
    void PostRepaint();
    void handleAsyncUpdate() override;
    float MapThroughCurve(float v) const;
    void ReleaseReaders();
    void UpdateTimeline();

    juce::AudioFormatManager& formats;
    const std::unique_ptr<DBCurve> curve;
    std::vector<std::unique_ptr<juce::AudioFormatReader>> readers;
    juce::AudioBuffer<float> readBuffer;
    std::array<std::unique_ptr<Block>, 3> blocks;
    std::atomic<double> samplesPerColumn { 0.0 };
    std::atomic<double> sampleRateRatio { 1.0 };
    std::uint64_t sourceLength = 0; // the files' samples, joined
    std::uint64_t totalLength = 0;  // the same at the timeline's rate
    double coveredStart = 0.0, coveredEnd = 0.0;
    std::atomic<bool> layoutInvalid { false }, relayoutPending { false }, workerBusy { false };
    std::atomic<bool> mirroredForWorker { false };
    std::atomic<std::uint64_t> repaintRequests { 0 };
    sigslot::scoped_connection fileConnection, filesConnection, sampleRateConnection, playHeadConnection,
        positionConnection, zoomConnection, backgroundConnection, mirroredConnection;
};
