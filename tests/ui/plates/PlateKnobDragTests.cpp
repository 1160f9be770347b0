// Turning a knob with the pointer: the pointer hides while the knob turns and comes back, with the arrow, where
// the press began. Runs on the virtual display, where a moved pointer reads back exactly where it was put.

#include "PlateTestSupport.h"
#include "Sanitizers.h"

namespace {

using plexo::test::MakePlate;
using plexo::test::PointerAt;

class PlateKnobDrag : public plexo::test::PlateFixture
{
};

TEST_F(PlateKnobDrag, PointerHidesAndReturnsToThePressPoint)
{
    auto plate = MakePlate<EchoPlate>();
    plate->setTopLeftPosition(100, 100);
    plate->addToDesktop(0);
    plate->setVisible(true);
    auto& knob = plate->levelKnob;

    const juce::Point<int> pressPoint(300, 250);
    juce::Desktop::setMousePosition(pressPoint);
    ASSERT_EQ(juce::Desktop::getMousePosition(), pressPoint);

    const auto centre = knob.getLocalBounds().toFloat().getCentre();
    knob.mouseDown(PointerAt(knob, centre, centre, false));
    EXPECT_TRUE(knob.getMouseCursor() == juce::MouseCursor::NoCursor);
    EXPECT_EQ(knob.PressPosition(), pressPoint);

    // The pointer travels while the knob turns.
    juce::Desktop::setMousePosition({ 340, 180 });
    const auto moved = centre.translated(40.0f, -70.0f);
    knob.mouseDrag(PointerAt(knob, moved, centre, true));
    EXPECT_GT(knob.getValue(), 0.5);
    EXPECT_TRUE(knob.getMouseCursor() == juce::MouseCursor::NoCursor);

    knob.mouseUp(PointerAt(knob, moved, centre, true));
    EXPECT_EQ(juce::Desktop::getMousePosition(), pressPoint);
    EXPECT_TRUE(knob.getMouseCursor() == juce::MouseCursor::NormalCursor);
    EXPECT_FLOAT_EQ(plate->echo.mix, float(knob.getValue()));
    plate->removeFromDesktop();
}

// Each plate is destroyed while on screen with its knobs' look-and-feels still set by the plate itself;
// the plate takes them off before its members go (ASan builds catch a knob drawing with a freed look).
TEST_F(PlateKnobDrag, PlatesAreDestroyedCleanlyOnScreen)
{
    const auto showAndDestroy = [](std::unique_ptr<juce::Component> plate) {
        plate->addToDesktop(0);
        plate->setVisible(true);
        (void)plexo::test::Paint(*plate);
        plexo::test::RunMessageLoopFor(20);
        plate.reset();
        plexo::test::RunMessageLoopFor(20);
    };
    showAndDestroy(MakePlate<EchoPlate>());
    showAndDestroy(MakePlate<ReverbPlate>());
    showAndDestroy(MakePlate<RobotPlate>());
    showAndDestroy(MakePlate<MegaPhonePlate>());
    showAndDestroy(MakePlate<PitchShiftPlate>());
    showAndDestroy(MakePlate<VoiceDisguisePlate>());
    if (!plexo::test::addressSanitizer)
        GTEST_SKIP() << "ran, but only an AddressSanitizer build (asan preset) sees a knob drawing with a freed look";
}

} // namespace
