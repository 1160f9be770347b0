/*
 * Lays out and draws the pitch shift's plate, on which two knobs of equal range but different
 * steps edit one semitones value. A turn of either knob is written to the parameter by
 * sliderValueChanged; the parameter's Changed signal leads to OnSemitonesChanged, which brings
 * both knobs and the display up to date. The slide switch paints its thumb where its resized() put
 * it, so a change of state needs a new layout as well as a repaint.
 */
#include "ui/plates/PitchShiftPlate.h"

#include "ui/plates/PlateArtwork.h"
#include "ui/plates/PlateKnobLaws.h"

#include <cmath>

namespace {

const juce::Colour cyan(0xff00d1ffu);

} // namespace

PitchShiftLookAndFeel::PitchShiftLookAndFeel() : TurningImageLookAndFeel(plexo::MakePlateArt(plexo::PlateArt::pitchKnob))
{
}

PitchShiftPlate::PowerSwitch::PowerSwitch(Property<bool>& on) : PlatePowerButton(on)
{
    plexo::DressLabel(*this, onLabel, juce::translate("ON"), 17.5f, juce::Colours::white,
                      juce::Justification::centredLeft);
    plexo::DressLabel(*this, offLabel, juce::translate("OFF"), 17.5f, juce::Colours::white,
                      juce::Justification::centredLeft);
    // The labels are children lying on the button; if they took the mouse, a click on ON or OFF
    // would not reach it.
    onLabel.setInterceptsMouseClicks(false, false);
    offLabel.setInterceptsMouseClicks(false, false);
}

void PitchShiftPlate::PowerSwitch::resized()
{
    // At a height of 116, y is 21 and the track 74 high, so the thumb's centre is at 39.5 when on
    // and 76.5 when off.
    const int w = getWidth(), h = getHeight();
    const int x = juce::jmin(w, 41);
    const int y = (h - 74) / 2;
    track = { float(x), float(y), float(juce::jmax(0, juce::jmin(w - 41, 32))), float(juce::jmax(0, h - 2 * y)) };
    const float quarter = track.getHeight() / 4.0f;
    const juce::Point<float> up(track.getCentreX(), track.getCentreY() - quarter);
    const juce::Point<float> down(track.getCentreX(), track.getCentreY() + quarter);
    thumb = juce::Rectangle<float>(28.0f, 32.0f).withCentre(IsOn() ? up : down);

    const int labelX = 41 + 32 + 4;
    // nearbyint takes halves to the even number in the default rounding mode: centres 39.5 and
    // 76.5 give tops 24 and 62.
    const auto labelTop = [](float centreY) { return static_cast<int>(std::nearbyint(centreY - 15.0f)); };
    onLabel.setBounds(labelX, labelTop(up.y), juce::jmax(0, w - labelX), 30);
    offLabel.setBounds(labelX, labelTop(down.y), juce::jmax(0, w - labelX), 30);
}

void PitchShiftPlate::PowerSwitch::paintButton(juce::Graphics& g, bool, bool)
{
    g.setColour(juce::Colours::black);
    g.fillRoundedRectangle(track, 2.5f);
    g.setColour(juce::Colour(0xffb0b0b0u));
    g.fillRoundedRectangle(thumb, 2.5f);
}

PitchShiftPlate::PitchShiftPlate()
    : titleArt(plexo::MakePlateArt(plexo::PlateArt::pitchTitle)), look(std::make_unique<PitchShiftLookAndFeel>())
{
    powerSwitch = std::make_unique<PowerSwitch>(pitchShift.on);

    plexo::DressLabel(*this, coarseLabel, juce::translate("Coarse"), 18.5f, cyan);
    plexo::DressLabel(*this, fineLabel, juce::translate("Fine"), 18.5f, cyan);
    plexo::DressLabel(*this, semitonesLabel, juce::translate("Semitones"), 18.5f, cyan);
    plexo::DressLabel(*this, valueLabel, {}, 37.0f, cyan);

    // From 216 to 504 degrees clockwise from the top. The range is symmetrical, so 0 semitones
    // falls on the middle, 360 degrees, and points straight up.
    const float start = 1.2f * plexo::pi, end = 2.8f * plexo::pi; // a slider's own rotary angles
    const double range = plexo::PlateLaws::semitonesMax;
    plexo::SetUpKnob(*this, *this, coarseKnob, look.get(), start, end, -range, range, 1.0);
    plexo::SetUpKnob(*this, *this, fineKnob, look.get(), start, end, -range, range, plexo::PlateLaws::fineInterval);
    coarseKnob.setDescription(juce::translate("Coarse grain"));
    fineKnob.setDescription(juce::translate("Fine grain"));
    addAndMakeVisible(*powerSwitch);

    // Connecting reports later changes but not the present value, so the handler is called once by
    // hand. Both must follow SetUpKnob, as the knobs need their ranges to place the value.
    semitonesChanged = pitchShift.semitones.Changed.connect(&PitchShiftPlate::OnSemitonesChanged, this);
    OnSemitonesChanged(pitchShift.semitones);
}

PitchShiftPlate::~PitchShiftPlate()
{
    // Both knobs share one look, which is declared after them and so destroyed before them.
    plexo::ReleaseKnobLooks({ &coarseKnob, &fineKnob });
}

juce::String PitchShiftPlate::SemitonesText(float value)
{
    // 7 gives "+7.0", 0 gives "+0.0" and -3.5 gives "-3.5", whose sign comes from the number
    // itself.
    const juce::String number(value, 1);
    return value >= 0.0f ? "+" + number : number;
}

void PitchShiftPlate::OnSemitonesChanged(float value)
{
    // Each knob snaps the value to its own steps; a knob that moves writes its place back.
    const auto position = plexo::PlateLaws::PositionFromSemitones(value);
    // With the coarse knob on 3, a value of 3.4 snaps to 3 there: that knob stays put and writes
    // nothing, so the fine setting survives.
    plexo::ShowOnKnob(coarseKnob, position);
    plexo::ShowOnKnob(fineKnob, position);
    // The display shows the value after clamping to the knobs' range. A value that is not finite
    // has no position and leaves the previous text standing.
    if (position.has_value())
        valueLabel.setText(SemitonesText(static_cast<float>(*position)), juce::dontSendNotification);
}

void PitchShiftPlate::sliderValueChanged(juce::Slider* slider)
{
    using plexo::PlateLaws::SemitonesFromPosition;
    plexo::WriteFromKnob(slider, { { &coarseKnob, &pitchShift.semitones, SemitonesFromPosition },
                                   { &fineKnob, &pitchShift.semitones, SemitonesFromPosition } });
}

void PitchShiftPlate::resized()
{
    auto area = getLocalBounds();
    area.removeFromTop(14);
    titleStrip = area.removeFromTop(47);
    titleImage = { (getWidth() - 230) / 2, 14 + (47 - 41) / 2, 230, 41 };

    // The band is centred in what remains below the title: a plate 300 high has 239 left there,
    // and the band starts at 122.
    const int bandHeight = juce::jmin(area.getHeight(), 116);
    auto band = juce::Rectangle<int>(area.getX(), area.getY() + (area.getHeight() - bandHeight) / 2, area.getWidth(),
                                     bandHeight);
    // Columns are cut from the right, so the switch gets the rest: 614 pixels go to the margin,
    // knobs, display and gaps, leaving 146 of 760. On a narrow plate the switch is the first to
    // run out of room.
    band.removeFromRight(46);
    auto fine = band.removeFromRight(109);
    band.removeFromRight(20);
    auto value = band.removeFromRight(310);
    band.removeFromRight(20);
    auto coarse = band.removeFromRight(109);
    powerSwitch->setBounds(band);

    // The column is passed by value, so cutting it up leaves the caller's rectangle whole. Of 116
    // pixels the panel takes 28 and the knob 79, with 9 between them.
    const auto layKnob = [](juce::Rectangle<int> column, EffectRotary& knob, juce::Label& label,
                            juce::Rectangle<int>& panel) {
        panel = column.removeFromBottom(28);
        label.setBounds(panel);
        knob.setBounds(column.removeFromTop(juce::jmin(column.getHeight(), 79)));
    };
    layKnob(fine, fineKnob, fineLabel, finePanel);
    layKnob(coarse, coarseKnob, coarseLabel, coarsePanel);

    // Copied before the cuts below, because the black panel spans the full column while the labels
    // take parts of it.
    valuePanel = value;
    value.removeFromBottom(23);
    semitonesLabel.setBounds(value.removeFromBottom(27));
    valueLabel.setBounds(value);
}

void PitchShiftPlate::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff494949u));
    g.setColour(juce::Colour(0xff1e1e1eu));
    g.fillRect(titleStrip);
    if (titleArt != nullptr)
        titleArt->drawWithin(g, titleImage.toFloat(), juce::RectanglePlacement::centred, 1.0f);
    // Child components are painted after their parent, so the labels' text appears on top of these
    // panels.
    g.setColour(juce::Colours::black);
    for (const auto& panel : { finePanel, valuePanel, coarsePanel })
        g.fillRoundedRectangle(panel.toFloat(), 2.5f);
}
