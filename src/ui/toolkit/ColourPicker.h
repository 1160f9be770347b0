#pragma once
// Picks one colour of a palette: a thin bar of equal swatches with a round marker in the chosen colour over the
// chosen swatch. The input is a horizontal slider over the palette's indexes, drawn by its own look-and-feel.

#include "core/Property.h"
#include "core/Signals.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The twelve colours offered when a palette is empty, from red round the hue circle to pink. */
extern const std::vector<juce::Colour> DefaultColourPalette;

class ColourPickerLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ColourPickerLookAndFeel(Property<int>& selectedIndex, Property<std::vector<juce::Colour>>& palette);

    void drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
    int getSliderThumbRadius(juce::Slider& slider) override;

private:
    Property<int>& selectedIndex;
    Property<std::vector<juce::Colour>>& palette;
};

class ColourPicker : public juce::Component, public juce::Slider::Listener
{
public:
    /** Both properties belong to the caller and must outlive the picker. An empty palette is filled with
        DefaultColourPalette; the slider starts at the stored index. */
    ColourPicker(Property<std::vector<juce::Colour>>& palette, Property<int>& selectedIndex);
    ~ColourPicker() override;

    void resized() override;
    void sliderValueChanged(juce::Slider* s) override;
    /** A click on the swatch the slider already sits on picks it too, when the stored index is another (one
        outside the palette, which the slider cannot show). */
    void sliderDragEnded(juce::Slider* s) override;

    void OnPaletteChanged(std::vector<juce::Colour> newPalette);
    void OnIndexChanged(int index);

    Property<std::vector<juce::Colour>>& palette;
    Property<int>& selectedIndex;

    /** Read access for tests. */
    juce::Slider& GetSlider() noexcept { return slider; }

private:
    ColourPickerLookAndFeel lookAndFeel;
    juce::Slider slider;
    sigslot::scoped_connection paletteConnection;
    sigslot::scoped_connection indexConnection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ColourPicker)
};
