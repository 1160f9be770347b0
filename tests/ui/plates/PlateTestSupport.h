#pragma once
// What the effect plate tests share: the translation table and look-and-feel installed as at start-up, a plate
// at the popover's size, simulated pointer input on knobs and buttons, and bit-exact float checks.

#include "MessageLoop.h"
#include "Screenshot.h"
#include "ui/LookAndFeelTestSupport.h"

#include "ui/plates/EchoPlate.h"
#include "ui/plates/MegaPhonePlate.h"
#include "ui/plates/PitchShiftPlate.h"
#include "ui/plates/ReverbPlate.h"
#include "ui/plates/RobotPlate.h"
#include "ui/plates/VoiceDisguisePlate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace plexo::test {

/** The size the effects popover gives every plate. */
constexpr int plateWidth = 821, plateHeight = 245;

template <typename Plate>
std::unique_ptr<Plate> MakePlate()
{
    auto plate = std::make_unique<Plate>();
    plate->setSize(plateWidth, plateHeight);
    return plate;
}

inline juce::uint32 Bits(float v)
{
    juce::uint32 bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

/** The float's exact bit pattern equals the expected one's. */
inline ::testing::AssertionResult SameFloat(float actual, float expected)
{
    if (Bits(actual) == Bits(expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << juce::String(actual, 9) << " is not bit-exactly "
                                         << juce::String(expected, 9);
}

/** A left-button mouse event at a point in the component, from the main pointer. */
inline juce::MouseEvent PointerAt(juce::Component& c, juce::Point<float> at, juce::Point<float> downAt, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at,
                            juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &c, &c, now, downAt, now, 1, dragged);
}

/** Presses the knob at its centre, drags the pointer up by the distance (down for negative) and releases it. */
inline void DragKnob(juce::Slider& knob, float up)
{
    const auto centre = knob.getLocalBounds().toFloat().getCentre();
    const auto to = centre.translated(0.0f, -up);
    knob.mouseDown(PointerAt(knob, centre, centre, false));
    knob.mouseDrag(PointerAt(knob, to, centre, true));
    knob.mouseUp(PointerAt(knob, to, centre, true));
}

/** A click on the button by the pointer: press and release inside it. */
inline void Click(juce::Button& button)
{
    const auto centre = button.getLocalBounds().toFloat().getCentre();
    juce::Component& pressed = button; // Button's own handlers are protected
    pressed.mouseDown(PointerAt(button, centre, centre, false));
    pressed.mouseUp(PointerAt(button, centre, centre, false));
}

/** Counts the change notifications a slider sends to its listeners. */
struct NotificationCounter : juce::Slider::Listener
{
    void sliderValueChanged(juce::Slider*) override { ++count; }
    int count = 0;
};

/** Saves the plate as <name>_off, switches it on and saves it as <name>_on; checks both files were written and
    that the switch shows (the two pictures differ). */
template <typename Plate, typename SwitchOn>
void ScreenshotOffAndOn(Plate& plate, const juce::String& name, SwitchOn switchOn)
{
    const auto off = Paint(plate);
    EXPECT_TRUE(SaveScreenshot(off, name + "_off").existsAsFile()) << name;
    switchOn(plate);
    const auto on = Paint(plate);
    EXPECT_TRUE(SaveScreenshot(on, name + "_on").existsAsFile()) << name;
    int differing = 0;
    for (int y = 0; y < on.getHeight(); ++y)
        for (int x = 0; x < on.getWidth(); ++x)
            differing += on.getPixelAt(x, y) != off.getPixelAt(x, y) ? 1 : 0;
    EXPECT_GT(differing, 0) << name << " looks the same on and off";
}

/** Translation table and look-and-feel as at start-up. */
using PlateFixture = LookAndFeelFixture;

} // namespace plexo::test
