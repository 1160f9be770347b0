// The colour picker: the default palette, swatch and marker geometry, following and writing the index, palette
// changes, and palettes or indexes it cannot show.

#include "ui/toolkit/ColourPicker.h"

#include "Screenshot.h"
#include "ui/toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

namespace colour_picker_tests {

using plexo::test::MouseAt;

// Checks a colour picker that is a slider over two shared properties, a palette and a selected
// index. Each test sets up the properties, builds a picker on them, and then changes a property or
// sends mouse events to the slider. The outcome is read from the other side: the slider's range
// and value, the stored index, or pixels of a snapshot. The pixel positions rest on a picker 310
// wide, whose 300 pixel slider starts at x 5 and is shared equally by the colours.
struct SliderCallCounter : juce::Slider::Listener
{
    void sliderValueChanged(juce::Slider*) override { ++calls; }
    int calls = 0;
};

// Holds the properties the picker works on, so it has to be created before the picker and outlive
// it. With no colours given the palette starts empty, which makes the picker fill in its defaults.
struct PickerRig
{
    explicit PickerRig(int index = 0, std::vector<juce::Colour> colours = {}) : palette(std::move(colours)), selected(index) {}

    juce::Image Snapshot(ColourPicker& picker) { return picker.createComponentSnapshot(picker.getLocalBounds()); }

    Property<std::vector<juce::Colour>> palette;
    Property<int> selected;
};

TEST(ColourPicker, AnEmptyPaletteIsFilledWithTheTwelveDefaults)
{
    PickerRig rig;
    int changing = 0, changed = 0;
    // Connected before the picker exists, because the defaults are written during its
    // construction.
    sigslot::scoped_connection a = rig.palette.Changing.connect([&] { ++changing; });
    sigslot::scoped_connection b = rig.palette.Changed.connect([&] { ++changed; });
    ColourPicker picker(rig.palette, rig.selected);

    EXPECT_EQ(changing, 1);
    EXPECT_EQ(changed, 1);
    ASSERT_EQ(rig.palette.Get().size(), 12u);
    EXPECT_EQ(rig.palette.Get().front(), juce::Colour(0xffff0000));
    EXPECT_EQ(rig.palette.Get()[6], juce::Colour(0xff00ffa3));
    EXPECT_EQ(rig.palette.Get().back(), juce::Colour(0xffff00b8));
    // The slider's value is the index itself, so twelve colours give a range of 0 to 11 in whole
    // steps.
    EXPECT_EQ(picker.GetSlider().getMaximum(), 11.0);
    EXPECT_EQ(picker.GetSlider().getInterval(), 1.0);
}

TEST(ColourPicker, SwatchesAndMarkerGeometry)
{
    PickerRig rig(7);
    ColourPicker picker(rig.palette, rig.selected);
    picker.setSize(310, 20);
    // 5 pixels are left free on each side, 310 - 10 = 300, which gives each of the twelve colours
    // 25.
    EXPECT_EQ(picker.GetSlider().getBounds(), juce::Rectangle<int>(5, 0, 300, 20));
    EXPECT_EQ(picker.GetSlider().getLookAndFeel().getSliderThumbRadius(picker.GetSlider()), 20);

    const auto image = rig.Snapshot(picker);
    const auto& colours = rig.palette.Get();
    for (int i = 0; i < 12; ++i)
    {
        SCOPED_TRACE(i);
        // The bar, 7 pixels high in the middle, holds every swatch 25 pixels wide.
        EXPECT_EQ(image.getPixelAt(5 + i * 25 + 12, 10), colours[size_t(i)]);
        if (i != 7)
        {
            // Above the 7 pixel bar nothing is drawn, except at swatch 7, where the marker covers
            // this point.
            EXPECT_EQ(image.getPixelAt(5 + i * 25 + 12, 5).getAlpha(), 0);
        }
    }
    // The marker, a circle of diameter 20 from x = 7 * 25 + 2.5, reaches above the bar in the chosen colour.
    const float left = 5.0f + 7 * 25 + 2.5f;
    EXPECT_EQ(image.getPixelAt(int(left + 10.0f), 1), colours[7]);
    EXPECT_EQ(image.getPixelAt(int(left + 10.0f), 18), colours[7]);
    EXPECT_EQ(image.getPixelAt(int(left) + 1, 10), colours[7]);
    EXPECT_EQ(image.getPixelAt(int(left + 20.0f) - 1, 10), colours[7]);
    EXPECT_EQ(image.getPixelAt(int(left - 3.0f), 1).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(int(left + 23.0f), 1).getAlpha(), 0);
}

TEST(ColourPicker, AnOutsideIndexMovesTheSliderWithoutACallback)
{
    PickerRig rig;
    ColourPicker picker(rig.palette, rig.selected);
    picker.setSize(310, 20);
    SliderCallCounter counter;
    picker.GetSlider().addListener(&counter);
    int indexChanges = 0;
    sigslot::scoped_connection c = rig.selected.Changed.connect([&] { ++indexChanges; });

    rig.selected.Set(3);
    EXPECT_EQ(picker.GetSlider().getValue(), 3.0);
    // The slider must follow silently: a notification here would treat the outside change as a
    // choice by the user and write the index back.
    EXPECT_EQ(counter.calls, 0);
    EXPECT_EQ(indexChanges, 1);
    // The counter was declared after the picker and is destroyed before it, so the slider must not
    // keep a pointer to it.
    picker.GetSlider().removeListener(&counter);
}

TEST(ColourPicker, ANewPaletteChangesTheRangeAndLayout)
{
    PickerRig rig;
    ColourPicker picker(rig.palette, rig.selected);
    picker.setSize(310, 20);
    rig.palette.Set({ juce::Colours::red, juce::Colours::green, juce::Colours::blue, juce::Colours::white,
                      juce::Colours::black, juce::Colours::grey });
    EXPECT_EQ(picker.GetSlider().getMinimum(), 0.0);
    EXPECT_EQ(picker.GetSlider().getMaximum(), 5.0);
    EXPECT_EQ(picker.GetSlider().getLookAndFeel().getSliderThumbRadius(picker.GetSlider()), 20);
    // Six colours share the 300 pixels, 50 each, so the middle of the last one is at 5 + 250 + 25
    // = 280.
    EXPECT_EQ(rig.Snapshot(picker).getPixelAt(5 + 5 * 50 + 25, 10), juce::Colour(juce::Colours::grey));
}

TEST(ColourPicker, AClickOrDragOnTheSwatchesSetsTheIndex)
{
    PickerRig rig(4);
    ColourPicker picker(rig.palette, rig.selected);
    picker.setSize(310, 20);
    EXPECT_EQ(picker.GetSlider().getValue(), 4.0);

    auto& slider = picker.GetSlider();
    // In the slider's own coordinates, so x 3 lies in the first swatch.
    const juce::Point<float> first(3.0f, 10.0f);
    slider.mouseDown(MouseAt(slider, first, first));
    slider.mouseUp(MouseAt(slider, first, first));
    EXPECT_EQ(rig.selected.Get(), 0);

    // A stored index outside the palette leaves the slider at 0; a click there still picks the first colour.
    PickerRig outside(-1);
    ColourPicker other(outside.palette, outside.selected);
    other.setSize(310, 20);
    auto& otherSlider = other.GetSlider();
    otherSlider.mouseDown(MouseAt(otherSlider, first, first));
    otherSlider.mouseUp(MouseAt(otherSlider, first, first));
    EXPECT_EQ(outside.selected.Get(), 0);

    std::vector<int> stored;
    sigslot::scoped_connection c = rig.selected.Changed.connect([&](int i) { stored.push_back(i); });
    slider.mouseDown(MouseAt(slider, first, first));
    // Steps of 5 pixels send about five events per swatch, yet each index is stored once. The list
    // starts at 1 because the index was already 0 when the drag began.
    for (float x = 3.0f; x <= 300.0f; x += 5.0f)
        slider.mouseDrag(MouseAt(slider, { x, 10.0f }, first, true));
    slider.mouseUp(MouseAt(slider, { 300.0f, 10.0f }, first, true));
    EXPECT_EQ(stored, (std::vector<int> { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }));
}

TEST(ColourPicker, AnIndexOutsideThePaletteDrawsNoMarker)
{
    // One below the range, the first index past the last colour, and one far outside.
    for (const int index : { -1, 12, 40 })
    {
        SCOPED_TRACE(index);
        PickerRig rig(index);
        ColourPicker picker(rig.palette, rig.selected);
        picker.setSize(310, 20);
        const auto image = rig.Snapshot(picker);
        // Row 2 lies above the bar, where only a marker could leave a visible pixel.
        for (int x = 0; x < 310; ++x)
            ASSERT_EQ(image.getPixelAt(x, 2).getAlpha(), 0) << "x " << x;
        EXPECT_EQ(image.getPixelAt(5 + 12, 10), juce::Colour(0xffff0000));
    }
}

TEST(ColourPicker, AnEmptiedPaletteDrawsNothing)
{
    PickerRig rig(2);
    ColourPicker picker(rig.palette, rig.selected);
    picker.setSize(310, 20);
    // Unlike an empty palette at construction, one emptied later is not refilled with the
    // defaults.
    rig.palette.Set({});
    EXPECT_EQ(picker.GetSlider().getMinimum(), 0.0);
    // The range closes to 0 to 0 instead of ending at -1, one less than the number of colours.
    EXPECT_EQ(picker.GetSlider().getMaximum(), 0.0);
    EXPECT_EQ(picker.GetSlider().getLookAndFeel().getSliderThumbRadius(picker.GetSlider()), 0);
    const auto image = rig.Snapshot(picker);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 310; ++x)
            ASSERT_EQ(image.getPixelAt(x, y).getAlpha(), 0) << x << "," << y;
}

TEST(ColourPicker, Screenshot)
{
    PickerRig rig(5);
    plexo::test::Backdrop backdrop(juce::Colour(0xff262626));
    // Leaves a margin of 10 pixels on each side of the 310 by 20 picker.
    backdrop.setSize(330, 40);
    ColourPicker picker(rig.palette, rig.selected);
    backdrop.addAndMakeVisible(picker);
    picker.setBounds(10, 10, 310, 20);
    EXPECT_TRUE(plexo::test::SaveScreenshot(backdrop, "ColourPicker").existsAsFile());
}

} // namespace colour_picker_tests
