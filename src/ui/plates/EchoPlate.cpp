/*
 * Lays out and paints the echo's controls and ties them to the parameters in echo. A parameter
 * change moves its knob through the connections made in the constructor; a knob movement comes
 * back through sliderValueChanged, which converts the position and stores it. The power switch is
 * handed echo.on itself. resized computes the rectangles, gradients and dots that paint then
 * draws, so paint depends on the latest layout.
 */
#include "ui/plates/EchoPlate.h"

#include "ui/plates/PlateArtwork.h"
#include "ui/plates/PlateKnobLaws.h"

#include <cmath>

namespace {

const juce::Colour accent(0xffffda1bu);

/** A label sized to its text: text width rounded up + 10, font height + 2, centred on the point. */
void PlaceLabel(juce::Label& label, int centreX, int centreY)
{
    // The label's font and text must be set before it is measured here; the constructors do so
    // through DressLabel.
    const int w = plexo::LabelTextWidth(label) + 10;
    const int h = static_cast<int>(label.getFont().getHeight()) + 2;
    label.setBounds(juce::Rectangle<int>(w, h).withCentre({ centreX, centreY }));
}

} // namespace

EchoLookAndFeel::EchoLookAndFeel() : knob(plexo::MakePlateArt(plexo::PlateArt::echoKnob)) {}

void EchoLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                       float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    const auto square = plexo::KnobSquare(x, y, width, height);
    const auto centre = square.getCentre();
    const float s = square.getWidth();

    // One tick, 4 wide and 8 high, starts 4 below the top of the square. Turning it from -135 to
    // 135 degrees in steps of 15 gives 19 ticks, which span the sweep of 1.25 pi to 2.75 pi that
    // EchoPlate sets.
    juce::Path tick;
    tick.addRoundedRectangle(centre.x - 2.0f, square.getY() + 4.0f, 4.0f, 8.0f, 2.0f);
    g.setColour(accent);
    for (int i = -9; i <= 9; ++i)
        g.fillPath(tick, juce::AffineTransform::rotation(juce::degreesToRadians(15.0f * float(i)), centre.x, centre.y));

    // The saved state confines the rotation to the knob drawing. The pivot lies 3 below the centre
    // on which the art is placed, so the art shifts slightly as it turns.
    juce::Graphics::ScopedSaveState state(g);
    g.addTransform(juce::AffineTransform::rotation(plexo::KnobAngle(sliderPos, rotaryStartAngle, rotaryEndAngle),
                                                   centre.x, centre.y + 3.0f));
    if (knob != nullptr)
        knob->drawWithin(g, juce::Rectangle<float>(0.66f * s, 0.66f * s).withCentre(centre),
                         juce::RectanglePlacement::centred, 1.0f);
}

EchoPlate::PowerSwitch::PowerSwitch(Property<bool>& on) : LeverSwitch(on)
{
    plexo::DressLabel(*this, onLabel, juce::translate("ON"), 11.0f, accent);
    plexo::DressLabel(*this, offLabel, juce::translate("OFF"), 11.0f, accent);
    // Clicks on the words go through to the switch beneath instead of stopping at the labels.
    onLabel.setInterceptsMouseClicks(false, false);
    offLabel.setInterceptsMouseClicks(false, false);
}

void EchoPlate::PowerSwitch::resized()
{
    LeverSwitch::resized();
    onLabel.setBounds(TopStrip());
    offLabel.setBounds(BottomStrip());
}

EchoPlate::EchoPlate()
    : titleArt(plexo::MakePlateArt(plexo::PlateArt::echoTitle)),
      echoLook(std::make_unique<EchoLookAndFeel>()),
      cutLook(std::make_unique<ReverbLookAndFeel>(0))
{
    powerSwitch = std::make_unique<PowerSwitch>(echo.on);
    addAndMakeVisible(*powerSwitch);

    // The sweep of 270 degrees runs from lower left over the top to lower right; interval 0 lets
    // the position take any value from 0 to 1.
    for (auto* knob : { &levelKnob, &delayKnob, &decayKnob })
        plexo::SetUpKnob(*this, *this, *knob, echoLook.get(), 1.25f * plexo::pi, 2.75f * plexo::pi, 0.0, 1.0, 0.0);
    for (auto* knob : { &lowCutKnob, &highCutKnob })
        plexo::SetUpKnob(*this, *this, *knob, cutLook.get(), 1.25f * plexo::pi, 2.75f * plexo::pi, 0.0, 1.0, 0.0);

    const std::pair<juce::Label*, const char*> names[] = { { &levelLabel, "LEVEL" },
                                                           { &delayLabel, "DELAY" },
                                                           { &decayLabel, "DECAY" },
                                                           { &lowCutLabel, "LOW CUT" },
                                                           { &highCutLabel, "HIGH CUT" } };
    for (const auto& [label, key] : names)
        plexo::DressLabel(*this, *label, juce::translate(key).toUpperCase(), 18.0f, accent);
    const std::pair<juce::Label*, const char*> marks[] = { { &lowCutStartLabel, "20Hz" },
                                                           { &lowCutEndLabel, "500Hz" },
                                                           { &highCutStartLabel, "1kHz" },
                                                           { &highCutEndLabel, "20kHz" } };
    for (const auto& [label, text] : marks)
        plexo::DressLabel(*this, *label, juce::translate(text), 11.75f, accent);

    using namespace plexo::PlateLaws;
    // The ranges set above must be in place, since a slider limits a new value to its range. Each
    // law here has to undo the one sliderValueChanged uses for the same knob, or showing a
    // parameter would write a different value back.
    mixShown = plexo::ShowParameterOnKnob(echo.mix, levelKnob, PositionFromUnit);
    delayShown = plexo::ShowParameterOnKnob(echo.delay, delayKnob, PositionFromUnit);
    decayShown = plexo::ShowParameterOnKnob(echo.decay, decayKnob, PositionFromUnit);
    lowCutShown = plexo::ShowParameterOnKnob(echo.lowCut, lowCutKnob, PositionFromLowCut);
    highCutShown = plexo::ShowParameterOnKnob(echo.highCut, highCutKnob, PositionFromHighCut);
}

EchoPlate::~EchoPlate()
{
    // The looks are declared after the knobs and so are destroyed before them; the knobs must let
    // go of them here.
    plexo::ReleaseKnobLooks({ &lowCutKnob, &highCutKnob, &levelKnob, &delayKnob, &decayKnob });
}

void EchoPlate::resized()
{
    const int W = getWidth(), H = getHeight();
    const int h = juce::jmin(H, 55);
    const int B = H - h;
    header = { 0, 0, W, h };
    body = { 0, h, W, B };

    // The gradient runs from 22 above the plate down to 83, so a header 55 high shows only the
    // part from about 0.21 to 0.73 of it.
    headerGradient = juce::ColourGradient(juce::Colour(0xffc4c4c4u), float(W / 2 - 3), -22.0f,
                                          juce::Colour(0xffbfbfbfu), float(W / 2 + 3), 83.0f, false);
    const std::pair<double, juce::uint32> headerStops[] = { { 0.15714286, 0xff868686u }, { 0.2857143, 0xff9e9e9eu },
                                                            { 0.37857142, 0xff9a9a9au }, { 0.5642857, 0xff787878u },
                                                            { 0.67142856, 0xff868686u }, { 0.8142857, 0xffaaaaaau } };
    for (const auto& [at, colour] : headerStops)
        headerGradient.addColour(at, juce::Colour(colour));
    bodyGradient = juce::ColourGradient(juce::Colour(0xff131313u), 0.0f, float(h), juce::Colour(0xff171717u), 0.0f,
                                        float(H), false);
    bodyGradient.addColour(0.56, juce::Colour(0xff3d3d3du));

    title = { W / 2 - 111, h / 2 - 15, 223, 30 };

    const int c = juce::jmin(W, 138);
    powerSwitch->setBounds((c - 40) / 2, h + (B - 105) / 2, 40, 105);

    // On a plate of 900 by 255 the row starts at x 138 and y 96 and is 118 high. Level takes 138
    // to 255, decay 763 to 880 and delay 616 to 733. The order of the cuts matters: what is left,
    // 255 to 616, is the space the two small knobs share.
    auto row = juce::Rectangle<int>(c, h, W - c, B).reduced(0, (B - 117) / 2);
    levelKnob.setBounds(row.removeFromLeft(117));
    row.removeFromRight(20);
    decayKnob.setBounds(row.removeFromRight(117));
    row.removeFromRight(30);
    delayKnob.setBounds(row.removeFromRight(117));
    auto middle = row.reduced(20, 0);
    const auto rightHalf = middle.removeFromRight(middle.getWidth() / 2);
    const auto leftHalf = middle;
    const int smallTop = h + B / 2 - 56;
    lowCutKnob.setBounds(leftHalf.getX() + (leftHalf.getWidth() - 57) / 2, smallTop, 57, 57);
    highCutKnob.setBounds(rightHalf.getX() + (rightHalf.getWidth() - 57) / 2, smallTop, 57, 57);

    const int labelY = row.getCentreY() + 58;
    PlaceLabel(levelLabel, levelKnob.getBounds().getCentreX(), labelY);
    PlaceLabel(delayLabel, delayKnob.getBounds().getCentreX(), labelY);
    PlaceLabel(decayLabel, decayKnob.getBounds().getCentreX(), labelY);
    PlaceLabel(lowCutLabel, lowCutKnob.getBounds().getCentreX(), labelY);
    PlaceLabel(highCutLabel, highCutKnob.getBounds().getCentreX(), labelY);

    // This is the centre height of the small knobs: smallTop plus 28, half of 57 rounded down. The
    // dots sit 38 from the centre, 45 degrees below the horizontal, where the sweep ends. For a
    // centre at 355, 127 the points are 328, 153 and 381, 153.
    const int y0 = h + B / 2 - 28;
    const auto placeDots = [&](EffectRotary& knob, int first, juce::Label& start, juce::Label& end) {
        const float x0 = float(knob.getBounds().getCentreX());
        const float d = 38.0f * std::sin(juce::degreesToRadians(45.0f));
        const juce::Point<int> centres[] = { { int(x0 - d), int(float(y0) + d) }, { int(x0 + d), int(float(y0) + d) } };
        juce::Label* labels[] = { &start, &end };
        for (int i = 0; i < 2; ++i)
        {
            dots[size_t(first + i)] = { centres[i].x - 2, centres[i].y - 2, 5, 5 };
            const int labelHeight = static_cast<int>(labels[i]->getFont().getHeight()) + 2;
            PlaceLabel(*labels[i], centres[i].x, centres[i].y + labelHeight / 2 + 5);
        }
    };
    placeDots(lowCutKnob, 0, lowCutStartLabel, lowCutEndLabel);
    placeDots(highCutKnob, 2, highCutStartLabel, highCutEndLabel);
}

void EchoPlate::paint(juce::Graphics& g)
{
    g.setGradientFill(headerGradient);
    g.fillRect(header);
    g.setGradientFill(bodyGradient);
    g.fillRect(body);
    if (titleArt != nullptr)
        titleArt->drawWithin(g, title.toFloat(), juce::RectanglePlacement::centred, 1.0f);
    g.setColour(accent);
    for (const auto& dot : dots)
        g.fillEllipse(dot.toFloat());
}

void EchoPlate::sliderValueChanged(juce::Slider* slider)
{
    using namespace plexo::PlateLaws;
    // This also runs after a parameter has moved its knob, because ShowOnKnob notifies listeners;
    // WriteFromKnob then finds the stored value matched and leaves it.
    plexo::WriteFromKnob(slider, { { &levelKnob, &echo.mix, UnitFromPosition },
                                   { &delayKnob, &echo.delay, UnitFromPosition },
                                   { &decayKnob, &echo.decay, UnitFromPosition },
                                   { &lowCutKnob, &echo.lowCut, LowCutFromPosition },
                                   { &highCutKnob, &echo.highCut, HighCutFromPosition } });
}
