/*
 * Draws the robot voice's plate and ties a three-place knob and three picture buttons to one
 * property, robot.mix. The knob writes it through sliderValueChanged() and a button through its
 * click; both also follow its changes, so neither needs to know of the other. The constructor
 * sizes the knob and the picture buttons, and resized() moves them and builds the paths that
 * paint() turns or shifts into place.
 */
#include "ui/plates/RobotPlate.h"

#include "ui/plates/PlateArtwork.h"
#include "ui/plates/PlateKnobLaws.h"
#include "ui/plates/ReverbLookAndFeel.h"

namespace {

const juce::Colour amber(0xffffa800u);

struct Voice
{
    plexo::PlateArt icon;
    int width, height; // the button
    int boxWidth, boxHeight; // the icon's box inside it
};
const Voice voices[] = { { plexo::PlateArt::robotVoice0, 45, 45, 35, 36 },
                         { plexo::PlateArt::robotVoice1, 55, 55, 55, 54 },
                         { plexo::PlateArt::robotVoice2, 56, 76, 46, 66 } };

int VoiceIndex(float value)
{
    // Counts in thirds and clamps, so the result can index voices for values outside the range
    // too: 0 gives 0, 0.33 gives 1, and 1.0, which would be 3, gives 2.
    return juce::jlimit(0, 2, juce::roundToInt(value * 3.0f));
}

} // namespace

RobotLookAndFeel::RobotLookAndFeel()
    : disc(plexo::MakePlateArt(plexo::PlateArt::robotDisc)), cap(plexo::MakePlateArt(plexo::PlateArt::robotCap))
{
}

// Picks the nearest of the three places, with the limits at a quarter and three quarters of the
// travel. For 300 to 420 degrees they are 330 and 390, so 340 gives 360, and 390 itself already
// gives 420. Expects start below end; the other way round no range matches and the angle comes
// back unchanged.
float RobotLookAndFeel::SnappedAngle(float angle, float start, float end) noexcept
{
    const float m = (start + end) / 2.0f;
    const float q1 = (start + m) / 2.0f, q3 = (m + end) / 2.0f;
    if (angle >= start && angle < q1)
        return start;
    if (angle >= q1 && angle < q3)
        return m;
    if (angle >= q3 && angle <= end)
        return end;
    return angle;
}

void RobotLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                        float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    // Only the centre and the gradient's ends come from the bounds; the sizes below are fixed and
    // suit the 77 x 77 knob set by the plate.
    const auto square = plexo::KnobSquare(x, y, width, height);
    const auto c = square.getCentre();

    g.setGradientFill(juce::ColourGradient(juce::Colours::black, 0.0f, square.getY(), juce::Colour(0xff1b1b1bu), 0.0f,
                                           square.getBottom(), false));
    g.fillEllipse(juce::Rectangle<float>(68.0f, 68.0f).withCentre(c));
    if (disc != nullptr)
        disc->drawWithin(g, juce::Rectangle<float>(63.0f, 62.0f).withCentre(c), juce::RectanglePlacement::centred, 1.0f);
    g.setColour(juce::Colour(0xff333333u));
    g.fillEllipse(juce::Rectangle<float>(44.0f, 44.0f).withCentre(c));

    const float angle =
        SnappedAngle(plexo::KnobAngle(sliderPos, rotaryStartAngle, rotaryEndAngle), rotaryStartAngle, rotaryEndAngle);
    // The turn applies to everything drawn from here on, the cap included, and is undone when this
    // object goes out of scope.
    juce::Graphics::ScopedSaveState state(g);
    g.addTransform(juce::AffineTransform::rotation(angle, c.x, c.y));
    juce::Path outer, inner;
    // Both triangles stand on the same base line, and the inner one is 3 shorter at the tip and 3
    // narrower on each side, which leaves a grey rim. The cap's box reaches 21 above the centre,
    // past the base at 17.25, so the cap has to be drawn last.
    outer.addTriangle(c.x, c.y - 32.0f, c.x - 8.37f, c.y - 17.25f, c.x + 8.37f, c.y - 17.25f);
    inner.addTriangle(c.x, c.y - 29.0f, c.x - 5.37f, c.y - 17.25f, c.x + 5.37f, c.y - 17.25f);
    g.setColour(juce::Colour(0xffc0c0c0u));
    g.fillPath(outer);
    g.setColour(juce::Colour(0xffcc0a0au));
    g.fillPath(inner);
    if (cap != nullptr)
        cap->drawWithin(g, juce::Rectangle<float>(43.0f, 42.0f).withCentre(c), juce::RectanglePlacement::centred, 1.0f);
}

RobotPlate::RobotTypeButton::RobotTypeButton(float value, Property<float>& mix)
    : plexo::Keyless<juce::Button>(juce::String()), mix(mix), icon(plexo::MakePlateArt(voices[VoiceIndex(value)].icon)), value(value)
{
    const auto& voice = voices[VoiceIndex(value)];
    // Must be set before setSize(), which calls resized() at once, and that reads iconBox.
    iconBox = { voice.boxWidth, voice.boxHeight };
    setSize(voice.width, voice.height);
    // The constructor's parameters hide the members of the same name, hence this->. The button
    // keeps a reference to the property, which therefore has to outlive it; in RobotPlate, robot
    // is declared before the buttons.
    onClick = [this] { this->mix.Set(this->value); };
    mixChanged = mix.Changed.connect(&RobotTypeButton::OnTypeChanged, this);
    OnTypeChanged(mix.Get());
}

void RobotPlate::RobotTypeButton::OnTypeChanged(float newMix)
{
    // An exact comparison: a mix that differs at all from this button's value leaves it
    // unselected, so a value between the voices can leave all three dark.
    const bool nowSelected = (newMix == value);
    if (icon != nullptr && nowSelected != selected)
    {
        // replaceColour() alters the picture itself, so the colours are swapped only when the
        // selection flips, and selected is updated after that test. On the way back anything amber
        // in the picture turns black.
        if (nowSelected)
            icon->replaceColour(juce::Colours::black, amber);
        else
            icon->replaceColour(amber, juce::Colours::black);
    }
    selected = nowSelected;
    repaint();
}

void RobotPlate::RobotTypeButton::resized()
{
    // For the 45 x 45 button with a 35 x 36 box the margins are 5 and 9 / 2 = 4, so the area comes
    // out as 35 x 37.
    iconArea = getLocalBounds().reduced((getWidth() - iconBox.x) / 2, (getHeight() - iconBox.y) / 2);
}

void RobotPlate::RobotTypeButton::paintButton(juce::Graphics& g, bool, bool)
{
    if (icon == nullptr)
        return;
    if (selected)
    {
        // The outline is fitted to iconArea with its proportions kept, like the picture itself, so
        // that the glow lines up with the picture drawn over it.
        auto outline = icon->getOutlineAsPath();
        outline.applyTransform(outline.getTransformToScaleToFit(iconArea.toFloat(), true, juce::Justification::centred));
        juce::DropShadow(amber.withAlpha(juce::uint8(0x99)), 4, {}).drawForPath(g, outline);
    }
    icon->drawWithin(g, iconArea.toFloat(), juce::RectanglePlacement::centred, 1.0f);
}

RobotPlate::PowerSwitch::PowerSwitch(Property<bool>& on)
    : LeverSwitch(on), bar(plexo::MakePlateArt(plexo::PlateArt::robotBar)),
      ring(plexo::MakePlateArt(plexo::PlateArt::robotRing))
{
}

void RobotPlate::PowerSwitch::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    LeverSwitch::paintButton(g, highlighted, down);
    if (bar != nullptr)
        bar->drawWithin(g, TopStrip().toFloat(), juce::RectanglePlacement::centred, 1.0f);
    if (ring != nullptr)
        ring->drawWithin(g, BottomStrip().toFloat(), juce::RectanglePlacement::centred, 1.0f);
}

RobotPlate::RobotPlate()
    : look(std::make_unique<RobotLookAndFeel>()), titleArt(plexo::MakePlateArt(plexo::PlateArt::robotTitle))
{
    knob.setSize(77, 77);
    // A travel of 120 degrees centred on the top; the turns by pi / 3 in resized() and paint()
    // rest on it.
    plexo::SetUpKnob(*this, *this, knob, look.get(), 5.0f * plexo::pi / 3.0f, 7.0f * plexo::pi / 3.0f, 0.0,
                     double(plexo::EffectLaws::robotTypeCount - 1), 1.0);
    for (int i = 0; i < 3; ++i)
    {
        typeButtons[size_t(i)] = std::make_unique<RobotTypeButton>(plexo::EffectLaws::RobotMixFromIndex(i), robot.mix);
        addAndMakeVisible(*typeButtons[size_t(i)]);
    }
    powerSwitch = std::make_unique<PowerSwitch>(robot.on);
    addAndMakeVisible(*powerSwitch);
    mixShown = plexo::ShowParameterOnKnob(robot.mix, knob, plexo::PlateLaws::PositionFromRobotMix);
}

RobotPlate::~RobotPlate()
{
    // The look is declared after the knob and is destroyed first, so the knob has to let go of it
    // here.
    plexo::ReleaseKnobLooks({ &knob });
}

void RobotPlate::sliderValueChanged(juce::Slider* slider)
{
    plexo::WriteFromKnob(slider, { { &knob, &robot.mix, plexo::PlateLaws::RobotMixFromPosition } });
}

void RobotPlate::resized()
{
    const int W = getWidth(), H = getHeight();
    const int t = juce::jmin(H, 34);
    title = { (W - 114) / 2, (t - 20) / 2, 114, 20 };

    const int m = juce::jmin(H - t, 4);
    const float half = float(m / 2);
    // An odd remainder widens the bevel by one to keep it centred: W = 800 leaves 57, so it starts
    // at 28 and is 744 wide, with 28 left on the right.
    const float x0 = float((W - 743) / 2), bevelWidth = float(743 + (W - 743) % 2);
    bevelTop.clear();
    bevelTop.addRoundedRectangle(x0, float(t), bevelWidth, half, 2.0f, 2.0f, true, true, false, false);
    bevelBottom.clear();
    bevelBottom.addRoundedRectangle(x0, float(t) + half, bevelWidth, half, 2.0f, 2.0f, false, false, true, true);

    const int yb = t + m + (H - t - m) / 2;
    slat.clear();
    slat.addRoundedRectangle(0.0f, float(yb) - 66.5f, 5.4f, 133.0f, 2.0f);

    knobCentre = { W / 2, t + m + knob.getHeight() / 2 + 107 };
    knob.setBounds(knob.getBounds().withCentre(knobCentre));
    const auto c = knobCentre.toFloat();
    dot.clear();
    dot.addEllipse(juce::Rectangle<float>(5.0f, 5.0f).withCentre({ c.x, c.y - 40.0f }));

    // The voices sit 75 above the knob turned to the outer places, and 80 above it at the middle place.
    const juce::Point<float> outer(c.x, c.y - 75.0f);
    // In the order of typeButtons, from left to right. Turning by 60 degrees puts the outer voices
    // about 65 to the side of the knob's centre and 37.5 above it.
    const juce::Point<float> centres[] = {
        outer.transformedBy(juce::AffineTransform::rotation(-plexo::pi / 3.0f, c.x, c.y)),
        { c.x, c.y - 80.0f },
        outer.transformedBy(juce::AffineTransform::rotation(plexo::pi / 3.0f, c.x, c.y)),
    };
    for (size_t i = 0; i < typeButtons.size(); ++i)
        typeButtons[i]->setBounds(
            typeButtons[i]->getBounds().withCentre({ static_cast<int>(centres[i].x), static_cast<int>(centres[i].y) }));

    powerSwitch->setBounds(W - 75, yb - 52, 40, 105);
}

void RobotPlate::paint(juce::Graphics& g)
{
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff575148u), 0.0f, 0.0f, juce::Colour(0xff28251du), 0.0f,
                                           float(getHeight()), false));
    g.fillAll();
    if (titleArt != nullptr)
        titleArt->drawWithin(g, title.toFloat(), juce::RectanglePlacement::centred, 1.0f);
    g.setColour(juce::Colour(0xff312c21u));
    g.fillPath(bevelTop);
    g.setColour(juce::Colour(0xff676051u));
    g.fillPath(bevelBottom);

    // Two grilles of nine slats at a pitch of 13, from x = 150 to 254 and from 529 to 633. The
    // translation moves the path but not the fill, so each slat needs a gradient at its own x.
    for (int i = 0; i < 18; ++i)
    {
        const float x = i < 9 ? 150.0f + 13.0f * float(i) : 529.0f + 13.0f * float(i - 9);
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff343028u), x, 0.0f, juce::Colours::black, x + 5.4f, 0.0f,
                                               false));
        g.fillPath(slat, juce::AffineTransform::translation(x, 0.0f));
    }

    g.setColour(juce::Colour(0xffc4c4c4u));
    const auto c = knobCentre.toFloat();
    for (int place = -1; place <= 1; ++place)
        g.fillPath(dot, juce::AffineTransform::rotation(float(place) * plexo::pi / 3.0f, c.x, c.y));
}
