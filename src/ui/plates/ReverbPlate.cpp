/*
 * Builds and paints the reverb's plate and keeps its knobs in step with the ReverbInfo it owns. A
 * changed property reaches its On...Changed handler, which moves the knob; a moved knob reaches
 * sliderValueChanged(), which writes the property through the opposite law. The constructor sizes
 * the knobs and labels, so resized() mostly just moves them about their centres. paint() then
 * draws from the rectangles, centres and paths that resized() stored, with the child components on
 * top.
 */
#include "ui/plates/ReverbPlate.h"

#include "ui/plates/PlateArtwork.h"
#include "ui/plates/PlateKnobLaws.h"

namespace {

const juce::Colour ink(0xffedededu);
const juce::Colour markColour(0xffc4c4c4u);

// Keeps the label's size and moves only its centre, so the label must have been sized before, as
// the constructor does.
juce::Rectangle<int> CentredOn(const juce::Label& label, int x, int y)
{
    return label.getBounds().withCentre({ x, y });
}

} // namespace

ReverbPlate::PowerSwitch::PowerSwitch(Property<bool>& on) : PlatePowerButton(on) {}

void ReverbPlate::PowerSwitch::resized()
{
    const float w = float(getWidth());
    const float half = float(getHeight()) * 0.5f;
    // The thumb fills one half with a margin of 2: a 25 x 67 switch has halves of 33.5, so the
    // thumb is 21 x 29.5, at y = 2 when on and 35.5 when off. paintButton() draws this stored
    // rectangle, so a changed state shows once resized() has run again.
    thumb = { 2.0f, IsOn() ? 2.0f : half + 2.0f, juce::jmax(w - 4.0f, 0.0f), juce::jmax(half - 4.0f, 0.0f) };
    repaint();
}

void ReverbPlate::PowerSwitch::paintButton(juce::Graphics& g, bool, bool)
{
    g.setColour(juce::Colours::black);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 8.0f);
    const auto centre = thumb.getCentre();
    g.setGradientFill(juce::ColourGradient(juce::Colours::white, centre, juce::Colour(0xffaeaeaeu),
                                           centre.translated(0.0f, thumb.getHeight() * 0.5f), true));
    g.fillRoundedRectangle(thumb, 8.0f);
}

ReverbPlate::ReverbPlate()
    : smallLook(std::make_unique<ReverbLookAndFeel>(0)),
      levelLook(std::make_unique<ReverbLookAndFeel>(1)),
      modelLook(std::make_unique<ReverbLookAndFeel>(2)),
      titleArt(plexo::MakePlateArt(plexo::PlateArt::reverbTitle))
{
    powerSwitch = std::make_unique<PowerSwitch>(reverb.on);
    addAndMakeVisible(*powerSwitch);

    // Angles run clockwise from the top, so 1.25 pi to 2.75 pi is a travel of 270 degrees centred
    // on the top. paint() turns the end marks by 0.75 pi to either side to meet its ends, so the
    // two must change together.
    plexo::SetUpKnob(*this, *this, levelKnob, levelLook.get(), 1.25f * plexo::pi, 2.75f * plexo::pi, 0.0, 1.0, 0.0);
    plexo::SetUpKnob(*this, *this, lowCutKnob, smallLook.get(), 1.25f * plexo::pi, 2.75f * plexo::pi, 0.0, 1.0, 0.0);
    plexo::SetUpKnob(*this, *this, highCutKnob, smallLook.get(), 1.25f * plexo::pi, 2.75f * plexo::pi, 0.0, 1.0, 0.0);
    plexo::SetUpKnob(*this, *this, modelKnob, modelLook.get(), 1.5f * plexo::pi, 2.5f * plexo::pi, 0.0,
                     double(plexo::EffectLaws::reverbModelCount - 1), 1.0);
    // The radii 38, 28 and 51 in resized() are the halves of these sizes, rounded down, and must
    // follow any change here.
    levelKnob.setSize(76, 76);
    lowCutKnob.setSize(57, 57);
    highCutKnob.setSize(57, 57);
    modelKnob.setSize(102, 102);
    levelKnob.setDescription("Level");
    lowCutKnob.setDescription("Low Cut Filter");
    highCutKnob.setDescription("High Cut Filter");
    modelKnob.setDescription("Size Model");

    struct Text
    {
        juce::Label* label;
        juce::String text;
        float height;
    };
    const Text texts[] = {
        { &levelLabel, juce::translate("LEVEL").toUpperCase(), 19.5f },
        { &levelStartLabel, juce::translate(" 0"), 19.5f },
        { &levelEndLabel, juce::translate("10"), 19.5f },
        { &lowCutLabel, juce::translate("LOW CUT").toUpperCase(), 16.0f },
        { &lowCutStartLabel, juce::translate("20"), 16.0f },
        { &lowCutEndLabel, juce::translate("500"), 16.0f },
        { &highCutLabel, juce::translate("HIGH CUT").toUpperCase(), 16.0f },
        { &highCutStartLabel, juce::translate("1K"), 16.0f },
        { &highCutEndLabel, juce::translate("20K"), 16.0f },
        { &onMarkLabel, juce::translate(" I "), 19.5f },
        { &offMarkLabel, juce::translate(" 0 "), 19.5f },
        { &modelNameLabel, {}, 19.5f },
        { &sizeSLabel, juce::translate(" S "), 19.5f },
        { &sizeMLabel, juce::translate(" M "), 19.5f },
        { &sizeLLabel, juce::translate(" L "), 19.5f },
        { &sizeXLLabel, juce::translate(" XL"), 19.5f },
        { &sizeXXLLabel, juce::translate("XXL"), 19.5f },
    };
    for (const auto& t : texts)
    {
        // The text and font have to be in place before the next line measures them. The model name
        // is still empty here and gets its bounds from resized().
        plexo::DressLabel(*this, *t.label, t.text, t.height, ink);
        t.label->setSize(plexo::LabelTextWidth(*t.label) + 10, static_cast<int>(t.label->getFont().getHeight()) + 4);
    }

    mixChanged = reverb.mix.Changed.connect(&ReverbPlate::OnMixChanged, this);
    lowCutChanged = reverb.lowCut.Changed.connect(&ReverbPlate::OnLowCutChanged, this);
    highCutChanged = reverb.highCut.Changed.connect(&ReverbPlate::OnHighCutChanged, this);
    modelChanged = reverb.model.Changed.connect(&ReverbPlate::OnModelChanged, this);
    // Called once by hand so that the knobs and the model name show the current values without
    // waiting for a change.
    OnMixChanged(reverb.mix);
    OnLowCutChanged(reverb.lowCut);
    OnHighCutChanged(reverb.highCut);
    OnModelChanged(reverb.model);
}

ReverbPlate::~ReverbPlate()
{
    // The looks are declared after the knobs and so are destroyed before them; the knobs have to
    // let go of them while both exist.
    plexo::ReleaseKnobLooks({ &levelKnob, &lowCutKnob, &highCutKnob, &modelKnob });
}

void ReverbPlate::OnMixChanged(float value)
{
    plexo::ShowOnKnob(levelKnob, plexo::PlateLaws::PositionFromUnit(value));
}

void ReverbPlate::OnLowCutChanged(float value)
{
    plexo::ShowOnKnob(lowCutKnob, plexo::PlateLaws::PositionFromLowCut(value));
}

void ReverbPlate::OnHighCutChanged(float value)
{
    plexo::ShowOnKnob(highCutKnob, plexo::PlateLaws::PositionFromHighCut(value));
}

void ReverbPlate::OnModelChanged(float value)
{
    // A value between the places (a hand-edited pads file) shows the place the reverb plays.
    const auto place = plexo::PlateLaws::PositionFromModel(value);
    // Without a place, the knob and the name both stay as they were and so keep matching each
    // other.
    if (place.has_value())
    {
        plexo::ShowOnKnob(modelKnob, place);
        modelNameLabel.setText(juce::translate(plexo::EffectLaws::ReverbModelLabel(plexo::PlateLaws::Place(*place))),
                               juce::dontSendNotification);
    }
    modelNameLabel.repaint();
}

void ReverbPlate::sliderValueChanged(juce::Slider* slider)
{
    using namespace plexo::PlateLaws;
    // Each row ties a knob to its property and to the law from position to value. The handlers use
    // the PositionFrom... counterparts; with a mismatched pair a knob would leave the spot it was
    // put on once its value came back.
    plexo::WriteFromKnob(slider, { { &levelKnob, &reverb.mix, UnitFromPosition },
                                   { &lowCutKnob, &reverb.lowCut, LowCutFromPosition },
                                   { &highCutKnob, &reverb.highCut, HighCutFromPosition },
                                   { &modelKnob, &reverb.model, ModelFromPosition } });
}

void ReverbPlate::resized()
{
    const int W = getWidth(), H = getHeight();
    const int cx = W / 2, cy = H / 2;

    frameArea = { 16, 15, juce::jmax(0, W - 32), juce::jmax(0, H - 30) };
    outline.clear();
    // paint() strokes this path 6 wide, 3 to each side, so the outer edge falls on frameArea: 19 -
    // 3 = 16 and 18 - 3 = 15.
    outline.addRoundedRectangle(19.0f, 18.0f, float(juce::jmax(0, W - 38)), float(juce::jmax(0, H - 36)), 8.0f);
    background = juce::ColourGradient(juce::Colour(0xff394558u), 0.0f, 0.0f, juce::Colour(0xff161d2fu), 0.0f,
                                      float(H), false);
    title = { 16 + (W - 32) / 2 - 42, 12, 84, 13 };

    lowCutCentre = { cx - 56, cy };
    highCutCentre = { cx + 56, cy };
    // The distance is made of the two radii, 28 and 38, and a gap of 68. With W = 800 the cut-off
    // knobs lie at x = 344 and 456, the level at 210, the model at 630 and the switch at 90.
    levelCentre = { lowCutCentre.x - 28 - 38 - 68, cy };
    modelCentre = { highCutCentre.x + 51 + 28 + 95, cy };
    lowCutKnob.setBounds(lowCutKnob.getBounds().withCentre(lowCutCentre));
    highCutKnob.setBounds(highCutKnob.getBounds().withCentre(highCutCentre));
    levelKnob.setBounds(levelKnob.getBounds().withCentre(levelCentre));
    modelKnob.setBounds(modelKnob.getBounds().withCentre(modelCentre));

    const juce::Point<int> switchCentre(levelCentre.x - 38 - 12 - 70, cy);
    powerSwitch->setBounds(juce::Rectangle<int>(25, 67).withCentre(switchCentre));
    onMarkLabel.setBounds(
        CentredOn(onMarkLabel, switchCentre.x, cy - 33 - onMarkLabel.getHeight() / 2 - 4));
    offMarkLabel.setBounds(
        CentredOn(offMarkLabel, switchCentre.x, cy + offMarkLabel.getHeight() / 2 + 33 + 4));

    struct Knob
    {
        juce::Point<int> c;
        int r;
        juce::Label *name, *start, *end;
        bool level;
    };
    // This order fixes the places in knobMarks and must match the centres in paint().
    const Knob knobs[] = { { levelCentre, 38, &levelLabel, &levelStartLabel, &levelEndLabel, true },
                           { lowCutCentre, 28, &lowCutLabel, &lowCutStartLabel, &lowCutEndLabel, false },
                           { highCutCentre, 28, &highCutLabel, &highCutStartLabel, &highCutEndLabel, false } };
    for (int i = 0; i < 3; ++i)
    {
        const auto& k = knobs[i];
        k.name->setBounds(CentredOn(*k.name, k.c.x, k.c.y - k.r - k.name->getHeight() / 2 - 5));
        const int sw = k.start->getWidth(), sh = k.start->getHeight();
        k.start->setBounds(CentredOn(*k.start, k.c.x - sw / 2 - k.r, k.c.y + sh / 2 + k.r));
        const int ew = k.end->getWidth(), eh = k.end->getHeight();
        // The level's label starts at the knob's right edge; the others are pulled in by about a
        // sixth of their width, so one 30 wide starts 5 to the left of that edge.
        k.end->setBounds(CentredOn(*k.end, k.c.x + (k.level ? ew / 2 : ew / 3) + k.r, k.c.y + eh / 2 + k.r));

        const float x = float(k.c.x), top = float(k.c.y - k.r);
        auto& tick = knobMarks[size_t(i * 3)];
        auto& startHook = knobMarks[size_t(i * 3 + 1)];
        auto& endHook = knobMarks[size_t(i * 3 + 2)];
        tick.clear();
        tick.addLineSegment({ x, top, x, top - 12.0f }, 1.0f);
        startHook.clear();
        startHook.addLineSegment({ x, top - 12.0f, x, top - 22.0f }, 1.0f);
        // Copied before the turns below, so both hooks start upright and lean 45 degrees opposite
        // ways about the tick's outer end. With the 135 degrees added in paint(), the start hook
        // ends at 45 - 135 = -90, pointing left, and the end hook at +90, pointing right.
        endHook = startHook;
        startHook.applyTransform(juce::AffineTransform::rotation(plexo::pi / 4.0f, x, top - 12.0f));
        endHook.applyTransform(juce::AffineTransform::rotation(-plexo::pi / 4.0f, x, top - 12.0f));
    }

    const auto C = modelCentre.toFloat();
    modelMark.clear();
    modelMark.addLineSegment({ C.x, C.y - 56.0f, C.x, C.y - 74.75f }, 2.25f);
    const int R = 51 + 18;
    const int wS = sizeSLabel.getWidth();
    sizeSLabel.setBounds(CentredOn(sizeSLabel, modelCentre.x - 5 - R - wS / 2, modelCentre.y));
    // The centre of the L label above the knob. M and XL use this point turned by 45 degrees to
    // either side; only the point turns, so their text stays upright.
    const juce::Point<float> P(C.x, float(modelCentre.y - 5 - R - sizeLLabel.getHeight() / 2));
    sizeLLabel.setBounds(CentredOn(sizeLLabel, int(P.x), int(P.y)));
    const auto m = P.transformedBy(juce::AffineTransform::rotation(-plexo::pi / 4.0f, C.x, C.y));
    const auto xl = P.transformedBy(juce::AffineTransform::rotation(plexo::pi / 4.0f, C.x, C.y));
    sizeMLabel.setBounds(CentredOn(sizeMLabel, int(m.x), int(m.y)));
    sizeXLLabel.setBounds(CentredOn(sizeXLLabel, int(xl.x), int(xl.y)));
    sizeXXLLabel.setBounds(CentredOn(sizeXXLLabel, modelCentre.x + wS / 2 + R + 8, modelCentre.y));

    display = { modelCentre.x - 80, modelCentre.y + 51 + 10, 160, 27 };
    modelNameLabel.setBounds(display);
}

void ReverbPlate::paint(juce::Graphics& g)
{
    g.setGradientFill(background);
    g.fillAll();
    g.setColour(ink);
    g.strokePath(outline, juce::PathStrokeType(6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    // Painting the same gradient behind the title cuts a gap in the frame. It has to come after
    // the stroke and before the title, and it blends in because the gradient runs in plate
    // coordinates.
    g.setGradientFill(background);
    g.fillRect(title.getX() - 10, title.getY(), title.getWidth() + 20, title.getHeight());
    if (titleArt != nullptr)
        titleArt->drawWithin(g, title.toFloat(), juce::RectanglePlacement::centred, 1.0f);

    g.setColour(markColour);
    const juce::Point<int> centres[] = { levelCentre, lowCutCentre, highCutCentre };
    for (int i = 0; i < 3; ++i)
    {
        const auto c = centres[i].toFloat();
        const auto& tick = knobMarks[size_t(i * 3)];
        const auto atStart = juce::AffineTransform::rotation(-0.75f * plexo::pi, c.x, c.y);
        const auto atEnd = juce::AffineTransform::rotation(0.75f * plexo::pi, c.x, c.y);
        g.fillPath(tick, atStart);
        g.fillPath(knobMarks[size_t(i * 3 + 1)], atStart);
        g.fillPath(tick, atEnd);
        g.fillPath(knobMarks[size_t(i * 3 + 2)], atEnd);
    }
    const auto C = modelCentre.toFloat();
    // Five marks 45 degrees apart, from -90 to +90, span the model knob's travel of 1.5 pi to 2.5
    // pi.
    for (int place = -2; place <= 2; ++place)
        g.fillPath(modelMark, juce::AffineTransform::rotation(float(place) * plexo::pi / 4.0f, C.x, C.y));

    // Only the box is painted here; modelNameLabel has the same bounds and draws its text over it.
    g.setColour(juce::Colours::black);
    g.fillRoundedRectangle(display.toFloat(), 3.5f);
}
