#pragma once
// The level meter every view uses: one or two bars on a dB scale, lit from a cached gradient image, each
// with a thin peak marker. Owners feed it linear levels from their own timers.

#include "core/Property.h"
#include "core/Signals.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <utility>
#include <vector>

class MeterComponent : public juce::Component, public juce::Timer
{
public:
    struct ColoursInfo
    {
        juce::Colour background { 0x00000000 };
        juce::Colour barBackground { 0xff282828 };
        juce::Colour low { 0xff24ff00 };
        juce::Colour high { 0xffff0000 };
        std::vector<std::pair<float, juce::Colour>> stops { { 0.69f, juce::Colour(0xff24ff00) },
                                                            { 0.76f, juce::Colour(0xffffe600) },
                                                            { 0.90f, juce::Colour(0xffffe600) } };

        friend bool operator==(const ColoursInfo& a, const ColoursInfo& b)
        {
            return a.background == b.background && a.barBackground == b.barBackground && a.low == b.low
                && a.high == b.high && a.stops == b.stops;
        }
        friend bool operator!=(const ColoursInfo& a, const ColoursInfo& b) { return !(a == b); }
    };

    enum Orientation
    {
        Vertical = 0,   // bars rise from the bottom edge
        Horizontal = 1, // bars grow from the left edge
    };

    /** The flag is unused. */
    MeterComponent(Orientation orientation, bool unused = false);
    ~MeterComponent() override;

    /** Main levels of the left and right channel, linear (1.0 is full scale); a mono owner passes 0 right.
        Returns whether a bar moved by a pixel or more (and is repainted). */
    bool SetLevels(std::pair<float, float> linear);
    /** Peak levels, linear, the same way. */
    bool SetPeakLevels(std::pair<float, float> linear);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override {}

    Property<bool> stereo { false };
    Property<int> barGap { 5 };
    Property<int> peakMarkerSize { 2 };
    Property<bool> reversed { false };
    Property<std::pair<float, float>> range { std::pair<float, float> { -60.0f, 0.0f } };
    Property<ColoursInfo> colours { ColoursInfo {} };
    Property<bool> monoShowsMax { false };

    /** Read access for owners and tests. */
    juce::Rectangle<int> GetBarBounds(int bar) const { return barBounds[size_t(bar & 1)]; }
    std::pair<float, float> GetStoredLevels() const { return { levels[0], levels[1] }; }
    std::pair<float, float> GetStoredPeakLevels() const { return { peakLevels[0], peakLevels[1] }; }

private:
    void OnStereoChanged(bool isStereo);
    void OnColoursChanged(const ColoursInfo& newColours);
    void UpdateGradient();
    void UpdateImages();
    /** Stores the pair and repaints the bars that moved by a pixel or more. */
    bool ApplyIfMoved(std::array<float, 2>& stored, std::pair<float, float> next);
    float ToDB(float linear) const;

    const Orientation orientation;
    juce::Image backgroundImage, gradientImage;
    std::array<juce::Rectangle<int>, 2> barBounds;
    std::array<float, 2> levels { 0.0f, 0.0f };
    std::array<float, 2> peakLevels { 0.0f, 0.0f };
    int numBars = 1;
    juce::ColourGradient gradient;
    sigslot::scoped_connection stereoConnection, barGapConnection, coloursConnection;
};
