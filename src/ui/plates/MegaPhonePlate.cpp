/*
 * Lays out and draws the megaphone's plate, whose controls work on the DistortionInfo that the
 * plate owns. A turn of the knob reaches sliderValueChanged, which writes the intensity through
 * the knob's law; a change of the parameter comes back to the knob through the connection made in
 * the constructor. All geometry, the background gradient included, is computed in resized() and
 * merely read by paint(), so a new size has to pass through resized() first. The scale's dots and
 * numbers are derived from the same two angles as the knob's travel, which keeps them in line with
 * its places.
 */
#include "ui/plates/MegaPhonePlate.h"

#include "ui/plates/PlateArtwork.h"
#include "ui/plates/PlateKnobLaws.h"
#include "ui/plates/ReverbLookAndFeel.h"

#include <cmath>

namespace {

const juce::Colour brown(0xffb57f22u);
// Radians clockwise from the top, as juce::Slider counts them: 225 degrees is the lower left, 495
// (a full turn past 135) the lower right. The travel is 270 degrees, so the nine steps between ten
// places are 30 degrees each.
constexpr float startAngle = 1.25f * plexo::pi, endAngle = 2.75f * plexo::pi;

} // namespace

MegaPhoneLookAndFeel::MegaPhoneLookAndFeel()
    : TurningImageLookAndFeel(plexo::MakePlateArt(plexo::PlateArt::megaphoneKnob))
{
}

MegaPhonePlate::PowerButton::PowerButton(Property<bool>& on) : PlatePowerButton(on) {}


void MegaPhonePlate::PowerButton::resized()
{
    // At 65 x 65 this gives h = 55 and s = 35: the disc lies at (15, 25) with 35 x 35, the lamp at
    // (29, 5) with 7 x 7. On a low button the disc's height shrinks with h and the lamp gets what
    // is left above it, down to nothing.
    const float w = float(juce::jmax(getWidth(), 0));
    const float h = float(juce::jmax(getHeight() - 10, 0));
    const float s = juce::jmin(h, 35.0f);
    disc = { std::trunc((w - 35.0f) / 2.0f), h + 5.0f - s, 35.0f, s };
    lamp = { std::trunc((w - 7.0f) / 2.0f), 5.0f, 7.0f, juce::jmin(h - s, 7.0f) };
}

void MegaPhonePlate::PowerButton::paintButton(juce::Graphics& g, bool, bool down)
{
    auto centreColour = juce::Colour(0xff626262u);
    if (down)
    {
        // Scales a channel by 5/7, so the grey 0x62 (98) becomes 70 while the button is held.
        const auto darker = [](juce::uint8 v) { return static_cast<juce::uint8>(float(v) * (5.0f / 7.0f)); };
        centreColour = juce::Colour(darker(centreColour.getRed()), darker(centreColour.getGreen()),
                                    darker(centreColour.getBlue()));
    }
    const auto c = disc.getCentre();
    g.setGradientFill(juce::ColourGradient(centreColour, c, juce::Colours::black, { disc.getRight(), c.y }, true));
    g.fillEllipse(disc);

    juce::Path lampShape;
    lampShape.addEllipse(lamp);
    const juce::Colour lit(0xfffff0f0u);
    // The glow goes down before the lamp, which then covers its middle and leaves just the halo
    // visible.
    if (IsOn())
        juce::DropShadow(lit.withAlpha(juce::uint8(0xcc)), 4, {}).drawForPath(g, lampShape);
    g.setColour(IsOn() ? lit : juce::Colour(0xff430a0au));
    g.fillPath(lampShape);
}

MegaPhonePlate::MegaPhonePlate()
    : picture(plexo::MakePlateArt(plexo::PlateArt::megaphonePicture)),
      titleArt(plexo::MakePlateArt(plexo::PlateArt::megaphoneTitle)),
      look(std::make_unique<MegaPhoneLookAndFeel>())
{
    // The button keeps a reference to distortion.on, so distortion has to stay declared before
    // powerButton: members are destroyed in reverse order.
    powerButton = std::make_unique<PowerButton>(distortion.on);

    plexo::DressLabel(*this, powerLabel, juce::translate("POWER").toUpperCase(), 14.5f, juce::Colours::white);
    plexo::DressLabel(*this, intensityLabel, juce::translate("INTENSITY").toUpperCase(), 14.5f, brown);
    plexo::SetUpKnob(*this, *this, knob, look.get(), startAngle, endAngle, 0.0, 1.0, plexo::PlateLaws::intensityInterval);
    for (size_t n = 0; n < scaleLabels.size(); ++n)
        plexo::DressLabel(*this, scaleLabels[n], juce::translate(juce::String(int(n) + 1)), 13.5f, brown);
    addAndMakeVisible(*powerButton);

    // Comes after SetUpKnob because the current intensity is shown at once and must snap to the
    // range and interval set there.
    intensityShown = plexo::ShowParameterOnKnob(distortion.intensity, knob, plexo::PlateLaws::PositionFromIntensity);
}

MegaPhonePlate::~MegaPhonePlate()
{
    // look is declared after knob and therefore destroyed first; without this the knob would
    // outlive the look it uses.
    plexo::ReleaseKnobLooks({ &knob });
}

void MegaPhonePlate::sliderValueChanged(juce::Slider* slider)
{
    // The law rounds the position to a step before converting it: place 4/9 is step 4.
    plexo::WriteFromKnob(slider, { { &knob, &distortion.intensity, plexo::PlateLaws::IntensityFromPosition } });
}

void MegaPhonePlate::resized()
{
    const int w = getWidth(), h = getHeight();
    background = juce::ColourGradient(juce::Colour(0xffc09d43u), 0.0f, 0.0f, juce::Colour(0xffd17e31u), 0.0f, float(h),
                                      false);
    // The assignment above replaces the whole gradient, so the inner colours have to be added
    // again after it.
    background.addColour(0.15, juce::Colour(0xffb48221u));
    background.addColour(0.88, juce::Colour(0xffb57a22u));

    const int powerWidth = juce::jmin(w, 188);
    const int powerCentreX = w - powerWidth / 2;
    powerButton->setBounds(juce::Rectangle<int>(65, 65).withCentre({ powerCentreX, h / 2 + 20 }));
    powerLabel.setBounds(juce::Rectangle<int>(plexo::LabelTextWidth(powerLabel) + 12,
                                              static_cast<int>(powerLabel.getFont().getHeight()))
                             .withCentre({ powerCentreX, h / 2 - 60 }));

    // The right 188 pixels belong to the power button. A plate 700 wide has its column from 322 to
    // 512 and the picture centred in the 322 to its left; at 300 the column narrows to 112 and
    // starts at 0.
    const int r = juce::jmin(w - 188, 190);
    knobColumn = { w - 188 - r, 0, r, h };
    const juce::Point<int> knobCentre(knobColumn.getCentreX(), h / 2 + 20);
    knob.setBounds(juce::Rectangle<int>(79, 79).withCentre(knobCentre));
    intensityLabel.setBounds(juce::Rectangle<int>(plexo::LabelTextWidth(intensityLabel) + 12,
                                                  static_cast<int>(intensityLabel.getFont().getHeight()) + 4)
                                 .withCentre({ knobCentre.x, h / 2 - 60 }));

    const int dotDistance = knob.getHeight() / 2 + 7;
    const int labelDistance = knob.getHeight() / 2 + 19;
    for (size_t n = 0; n < scaleDots.size(); ++n)
    {
        // Ten places have nine gaps, hence the 9. The sine goes to x and the negated cosine to y
        // because the angle starts at the top and y grows downwards: n = 0 gives 225 degrees,
        // about 32.5 left of and below the centre at distance 46.
        const float a = startAngle + float(n) * (endAngle - startAngle) / 9.0f;
        const float px = float(knobCentre.x) + float(dotDistance) * std::sin(a);
        const float py = float(knobCentre.y) - float(dotDistance) * std::cos(a);
        // Paths keep their contents between layouts, so the old dot has to go before the new one
        // is added.
        scaleDots[n].clear();
        scaleDots[n].addEllipse(float(int(px) - 2), float(int(py) - 2), 5.0f, 5.0f);

        auto& label = scaleLabels[n];
        const int lx = int(float(knobCentre.x) + float(labelDistance) * std::sin(a));
        const int ly = int(float(knobCentre.y) - float(labelDistance) * std::cos(a));
        label.setBounds(juce::Rectangle<int>(2 * plexo::LabelTextWidth(label) + 5,
                                             2 * static_cast<int>(label.getFont().getHeight()))
                            .withCentre({ lx, ly }));
    }

    const int L = knobColumn.getX();
    pictureArea = { L / 2 - 64, h / 2 - 67, 129, 94 };
    titleArea = { L / 2 - 96, h / 2 + 33, 193, 35 };
}

void MegaPhonePlate::paint(juce::Graphics& g)
{
    g.setGradientFill(background);
    g.fillAll();
    g.setGradientFill(juce::ColourGradient(juce::Colours::white, 0.0f, float(knobColumn.getY()),
                                           juce::Colour(0xffe0e0e0u), 0.0f, float(knobColumn.getBottom()), false));
    g.fillRect(knobColumn);
    // The dots lie on the light column and must be painted after it.
    g.setColour(brown);
    for (const auto& dot : scaleDots)
        g.fillPath(dot);
    if (picture != nullptr)
        picture->drawWithin(g, pictureArea.toFloat(), juce::RectanglePlacement::centred, 1.0f);
    if (titleArt != nullptr)
        titleArt->drawWithin(g, titleArea.toFloat(), juce::RectanglePlacement::centred, 1.0f);
}
