/*
 * Draws rotary knobs by turning a fixed picture about the centre of the largest square that fits
 * the slider. Both look-and-feels take the square from KnobSquare and the turn from KnobAngle;
 * ReverbLookAndFeel adds a white pointer in the same turned frame, so the two move as one.
 */
#include "ui/plates/ReverbLookAndFeel.h"

#include "ui/plates/PlateArtwork.h"

namespace plexo {

juce::Rectangle<float> KnobSquare(int x, int y, int width, int height)
{
    // An area of 100 x 80 at the origin gives a square of 80 at x = 10. The centre is taken in
    // floats, so odd sizes keep their half pixel.
    const float side = static_cast<float>(juce::jmin(width, height));
    return juce::Rectangle<float>(side, side)
        .withCentre(juce::Rectangle<int>(x, y, width, height).toFloat().getCentre());
}

} // namespace plexo

ReverbLookAndFeel::ReverbLookAndFeel(int kind)
{
    // Kinds 1 and 2 share a picture and differ in the pointer. Another kind loads no picture,
    // which drawRotarySlider allows for.
    switch (kind)
    {
    case 0:
        knob = plexo::MakePlateArt(plexo::PlateArt::reverbKnobSmall);
        pointerLength = 13.1f;
        pointerThickness = 2.1f;
        break;
    case 1:
        knob = plexo::MakePlateArt(plexo::PlateArt::reverbKnob);
        pointerLength = 17.56f;
        pointerThickness = 2.81f;
        break;
    case 2:
        knob = plexo::MakePlateArt(plexo::PlateArt::reverbKnob);
        pointerLength = 23.79f;
        pointerThickness = 3.81f;
        break;
    default:
        break;
    }
}

void ReverbLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    const auto square = plexo::KnobSquare(x, y, width, height);
    const auto centre = square.getCentre();
    const float s = square.getWidth();
    // Restores the unturned frame on return, so the rotation does not leak into later drawing.
    juce::Graphics::ScopedSaveState state(g);
    g.addTransform(juce::AffineTransform::rotation(plexo::KnobAngle(sliderPos, rotaryStartAngle, rotaryEndAngle),
                                                   centre.x, centre.y));
    if (knob != nullptr)
        knob->drawWithin(g, square, juce::RectanglePlacement::centred, 1.0f);
    if (pointerLength > 0.0f)
    {
        juce::Path pointer;
        // Runs from the square's top edge towards the centre, upright; the transform above does
        // the turning. With a side of 62 and length 13.1 it ends 17.9 from the centre.
        pointer.addLineSegment({ centre.x, centre.y - s / 2.0f, centre.x, centre.y - s / 2.0f + pointerLength },
                               pointerThickness);
        g.setColour(juce::Colours::white);
        g.fillPath(pointer);
    }
}

TurningImageLookAndFeel::TurningImageLookAndFeel(std::unique_ptr<juce::Drawable> knobImage) : knob(std::move(knobImage))
{
}

void TurningImageLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    const auto square = plexo::KnobSquare(x, y, width, height);
    const auto c = square.getCentre();
    juce::Graphics::ScopedSaveState state(g);
    g.addTransform(juce::AffineTransform::rotation(plexo::KnobAngle(sliderPos, rotaryStartAngle, rotaryEndAngle), c.x,
                                                   c.y));
    // Nothing is drawn over the picture, so a mark of the position has to be part of it.
    if (knob != nullptr)
        knob->drawWithin(g, square, juce::RectanglePlacement::centred, 1.0f);
}
