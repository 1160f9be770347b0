/*
 * Lets the user choose a palette index with a slider that is painted as a bar of colours. The
 * caller's selectedIndex is the shared state: a slider move writes it, and a change made elsewhere
 * moves the slider through OnIndexChanged. The look-and-feel paints from the same two properties
 * and ignores the slider position it is passed, so the marker follows the stored index.
 */
#include "ui/toolkit/ColourPicker.h"

#include <algorithm>

const std::vector<juce::Colour> DefaultColourPalette {
    juce::Colour(0xffff0000), juce::Colour(0xffff7a00), juce::Colour(0xffffb800), juce::Colour(0xfffaff00),
    juce::Colour(0xff9eff00), juce::Colour(0xff00ef18), juce::Colour(0xff00ffa3), juce::Colour(0xff00d1ff),
    juce::Colour(0xff0066ff), juce::Colour(0xff6100ff), juce::Colour(0xffcc00ff), juce::Colour(0xffff00b8),
};

ColourPickerLookAndFeel::ColourPickerLookAndFeel(Property<int>& selectedIndex_,
                                                 Property<std::vector<juce::Colour>>& palette_)
    : selectedIndex(selectedIndex_), palette(palette_)
{
}

void ColourPickerLookAndFeel::drawLinearSlider(juce::Graphics& g, int, int, int, int, float, float, float,
                                               juce::Slider::SliderStyle, juce::Slider& slider)
{
    const auto& colours = palette.Get();
    const int n = int(colours.size());
    if (n == 0)
        return;

    const int width = slider.getWidth();
    const int height = slider.getHeight();
    // Swatches have whole-pixel widths: 12 colours on 250 pixels get 20 each, and the bar ends at
    // 240.
    const int sw = width / n;
    const int y0 = (height - 7) / 2;

    int x = 0;
    int left = width;
    for (int i = 0; i < n; ++i)
    {
        const int swatch = std::min(sw, left);
        const bool first = i == 0;
        const bool last = i == n - 1;
        juce::Path p;
        // The flags round only the outer corners, the left ones of the first swatch and the right
        // ones of the last; a single colour gets all four.
        p.addRoundedRectangle(float(x), float(y0), float(swatch), 7.0f, 4.0f, 4.0f, first, last, first, last);
        g.setColour(colours[size_t(i)]);
        g.fillPath(p);
        x += swatch;
        left -= swatch;
    }

    const int index = selectedIndex.Get();
    // An index outside the palette leaves the bar without a marker.
    if (index < 0 || index >= n)
        return;
    // Used as the marker's full width and height. For index 2, swatches 20 wide and a size of 16,
    // it starts at 42 and is centred on 50, the middle of its swatch.
    const float r = float(getSliderThumbRadius(slider));
    g.setColour(colours[size_t(index)]);
    g.fillEllipse(float(index * sw) + (float(sw) - r) / 2.0f, (float(height) - r) / 2.0f, r, r);
}

int ColourPickerLookAndFeel::getSliderThumbRadius(juce::Slider& slider)
{
    const int n = int(palette.Get().size());
    const int sw = n > 0 ? slider.getWidth() / n : 0;
    // Taking the smaller side keeps the marker inside its swatch; an empty palette gives 0.
    return std::min(sw, slider.getHeight());
}

ColourPicker::ColourPicker(Property<std::vector<juce::Colour>>& palette_, Property<int>& selectedIndex_)
    : palette(palette_), selectedIndex(selectedIndex_), lookAndFeel(selectedIndex_, palette_)
{
    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    slider.setLookAndFeel(&lookAndFeel);
    slider.addListener(this);
    addAndMakeVisible(slider);

    // Filled before the connections are made, so this Set does not call back into a half-built
    // picker.
    if (palette.Get().empty())
        palette.Set(DefaultColourPalette);

    paletteConnection = palette.Changed.connect([this](const std::vector<juce::Colour>& p) { OnPaletteChanged(p); });
    indexConnection = selectedIndex.Changed.connect([this](int i) { OnIndexChanged(i); });
    // The range has to be set before the index, because the slider limits any value to its current
    // range.
    OnPaletteChanged(palette.Get());

    // Start at the stored index, so that a first click on any swatch, the first included, picks it.
    OnIndexChanged(selectedIndex.Get());
}

ColourPicker::~ColourPicker()
{
    slider.removeListener(this);
    slider.setLookAndFeel(nullptr);
}

void ColourPicker::OnPaletteChanged(std::vector<juce::Colour> newPalette)
{
    // An emptied palette keeps the range 0..0 rather than an inverted one.
    const auto last = std::max(0, int(newPalette.size()) - 1);
    slider.setRange(0.0, double(last), 1.0);
    resized();
}

void ColourPicker::OnIndexChanged(int)
{
    const int index = selectedIndex.Get();
    // Without notification, because the slider may have limited the value. A stored 20 with 12
    // colours puts the slider at 11, and a notification would write that 11 back over the 20.
    if (slider.getValue() != double(index))
        slider.setValue(double(index), juce::dontSendNotification);
}

void ColourPicker::sliderValueChanged(juce::Slider*)
{
    selectedIndex.Set(int(slider.getValue()));
}

void ColourPicker::sliderDragEnded(juce::Slider*)
{
    // With no colours the slider can only stand at 0, so the stored index is left alone.
    if (!palette.Get().empty())
        selectedIndex.Set(int(slider.getValue()));
}

void ColourPicker::resized()
{
    slider.setBounds(5, 0, getWidth() - 10, getHeight());
}
