/*
 * Paints the voice disguise's plate, with pictures on the left, a grille in the middle and a lever
 * switch with two lamps on the right. Both resized() methods work out the areas, paths and
 * gradients, and the paint methods draw from them. The switch's lever is placed in its resized()
 * while its lamps are chosen in paintButton(), both by IsOn(), so a change of state needs a new
 * layout as well as a repaint.
 */
#include "ui/plates/VoiceDisguisePlate.h"

#include "ui/plates/EffectRotary.h"
#include "ui/plates/PlateArtwork.h"

namespace {

constexpr float lampSize = 23.0f;
constexpr float grooveWidth = 5.9f, grooveHeight = 97.7f;
constexpr float leverWidth = 73.68f, leverHeight = 26.58f;

juce::ColourGradient Vertical(float top, float bottom, std::initializer_list<std::pair<double, juce::uint32>> stops)
{
    // Both points have x = 0, so the colour changes only with y, between top and bottom in the
    // component's own coordinates. The callers' stops run from 0.0 to 1.0.
    juce::ColourGradient gradient;
    gradient.point1 = { 0.0f, top };
    gradient.point2 = { 0.0f, bottom };
    gradient.isRadial = false;
    for (const auto& [at, colour] : stops)
        gradient.addColour(at, juce::Colour(colour));
    return gradient;
}

/** A lamp lit from the centre out to its bottom edge, with a glow of the edge colour when lit. */
void PaintLamp(juce::Graphics& g, const juce::Path& lamp, juce::Colour centre, juce::Colour edge, bool glow)
{
    const auto bounds = lamp.getBounds();
    g.setGradientFill(juce::ColourGradient(centre, bounds.getCentre(), edge, { bounds.getCentreX(), bounds.getBottom() },
                                           true));
    g.fillPath(lamp);
    // Drawn after the fill, so the blur tints the lamp as well as its surroundings. For a lamp 23
    // wide the radius is 11.
    if (glow)
        juce::DropShadow(edge, static_cast<int>(bounds.getWidth() / 2.0f), {}).drawForPath(g, lamp);
}

} // namespace

VoiceDisguisePlate::PowerSwitch::PowerSwitch(Property<bool>& on) : PlatePowerButton(on)
{
    plexo::DressLabel(*this, onLabel, juce::translate("ON"), 20.0f, juce::Colour(0xffdbdbdbu));
    plexo::DressLabel(*this, offLabel, juce::translate("OFF"), 20.0f, juce::Colour(0xffdbdbdbu));
    // The labels are children lying over the button; without this they would take the clicks meant
    // for it.
    onLabel.setInterceptsMouseClicks(false, false);
    offLabel.setInterceptsMouseClicks(false, false);
}

void VoiceDisguisePlate::PowerSwitch::resized()
{
    auto area = getLocalBounds();
    const int x0 = 77;
    area.removeFromLeft(juce::jmin(area.getWidth(), x0));
    auto housing = area.removeFromLeft(juce::jmin(area.getWidth(), 80));
    // Leaves 140 for the housing and shares the rest between the two labels. At a height of 240
    // each label gets 50, and the caps of 11 leave a body of 118, from y = 61 to 179. The limits
    // on each cut keep a small switch from handing out more than it has.
    const int m = juce::jmax(0, (getHeight() - 140) / 2);
    onLabel.setBounds(housing.removeFromTop(juce::jmin(housing.getHeight(), m)));
    offLabel.setBounds(housing.removeFromBottom(juce::jmin(housing.getHeight(), m)));

    const auto top = housing.removeFromTop(juce::jmin(housing.getHeight(), 11)).toFloat();
    const auto bottom = housing.removeFromBottom(juce::jmin(housing.getHeight(), 11)).toFloat();
    body = housing;
    topCap.clear();
    topCap.addRoundedRectangle(top.getX(), top.getY(), top.getWidth(), top.getHeight(), 3.6f, 3.6f, true, true, false,
                               false);
    bottomCap.clear();
    bottomCap.addRoundedRectangle(bottom.getX(), bottom.getY(), bottom.getWidth(), bottom.getHeight(), 3.6f, 3.6f,
                                  false, false, true, true);
    bodyGradient = Vertical(float(body.getY()), float(body.getBottom()),
                            { { 0.0, 0xff464646u }, { 0.497, 0xffbababau }, { 1.0, 0xff7b7b7bu } });

    const auto centre = body.toFloat().getCentre();
    const auto grooveArea = juce::Rectangle<float>(grooveWidth, grooveHeight).withCentre(centre);
    groove.clear();
    groove.addRectangle(grooveArea);
    // The lever stops flush with an end of the groove. In a height of 240 the groove runs from
    // 71.15 to 168.85, so the lever's centre is at 84.44 when on and 155.56 when off.
    const float leverCentreY =
        IsOn() ? grooveArea.getY() + leverHeight / 2.0f : grooveArea.getY() + grooveHeight - leverHeight / 2.0f;
    lever = juce::Rectangle<float>(leverWidth, leverHeight).withCentre({ centre.x, leverCentreY });
    leverGradient = Vertical(lever.getY(), lever.getBottom(),
                             { { 0.0, 0xffff0f00u }, { 0.256, 0xffb82100u }, { 0.724, 0xffdf5e00u }, { 1.0, 0xffa73c00u } });

    // Centres the lamps in a column of at most 53 to the right of the housing; 11 is half the lamp
    // size, rounded down. A switch 300 wide gives 157 + 26 - 11 = 172.
    const int lampX = x0 + 80 + juce::jmin(getWidth() - x0 - 80, 53) / 2 - 11;
    onLamp.clear();
    onLamp.addEllipse(float(lampX), 73.0f, lampSize, lampSize);
    offLamp.clear();
    offLamp.addEllipse(float(lampX), 137.0f, lampSize, lampSize);
}

void VoiceDisguisePlate::PowerSwitch::paintButton(juce::Graphics& g, bool, bool)
{
    const auto top = topCap.getBounds(), bottom = bottomCap.getBounds();
    g.setGradientFill(Vertical(top.getY(), top.getBottom(), { { 0.0, 0xff606060u }, { 1.0, 0xff646464u } }));
    g.fillPath(topCap);
    g.setGradientFill(Vertical(bottom.getY(), bottom.getBottom(), { { 0.0, 0xff6d6d6du }, { 1.0, 0xff828282u } }));
    g.fillPath(bottomCap);
    g.setGradientFill(bodyGradient);
    g.fillRect(body);

    g.setColour(juce::Colours::black);
    // One groove's width plus the gap between two, so the single stored path serves for all three
    // grooves. They are painted before the lever, which crosses them.
    const float shift = grooveWidth + 13.98f;
    for (float dx : { 0.0f, shift, -shift })
        g.fillPath(groove, juce::AffineTransform::translation(dx, 0.0f));

    g.setGradientFill(leverGradient);
    g.fillRect(lever);

    // One lamp is lit at a time: white in the middle with a glow, while the other fades from a
    // dark tint to black.
    if (IsOn())
    {
        PaintLamp(g, onLamp, juce::Colours::white, juce::Colour(0xffd6ffcfu), true);
        PaintLamp(g, offLamp, juce::Colour(0xff510000u), juce::Colours::black, false);
    }
    else
    {
        PaintLamp(g, onLamp, juce::Colour(0xff0b5100u), juce::Colours::black, false);
        PaintLamp(g, offLamp, juce::Colours::white, juce::Colour(0xffe8cacau), true);
    }
}

VoiceDisguisePlate::VoiceDisguisePlate()
    : grille(plexo::MakePlateArt(plexo::PlateArt::voiceGrille)),
      disguise(plexo::MakePlateArt(plexo::PlateArt::voiceDisguise)),
      titleArt(plexo::MakePlateArt(plexo::PlateArt::voiceTitle))
{
    powerSwitch = std::make_unique<PowerSwitch>(voiceDisguise.on);
    addAndMakeVisible(*powerSwitch);
}

void VoiceDisguisePlate::resized()
{
    const int w = getWidth(), h = getHeight();
    // The outer stops make narrow dark edges that grow with the height: at 240 the top one fades
    // over about 7.5 and the bottom one over about 8.8.
    background = Vertical(0.0f, float(h), { { 0.0, 0xff000000u }, { 0.0312, 0xff414141u }, { 0.9635, 0xff717171u },
                                            { 1.0, 0xff000000u } });
    grilleArea = { w / 2 - 99, h / 2 - 99, 199, 199 };
    // The grille takes 199 in the middle and each side gets half of the rest. With w = 800 a side
    // is 300, the grille starts at 301 and the switch at 500; the pictures are centred in the left
    // side.
    const int side = (w - 199) / 2;
    const int L = juce::jmin(w, side);
    const int R = juce::jmin(w - L, side);
    disguiseArea = { L / 2 - 51, h / 2 - 64, 102, 68 };
    titleArea = { L / 2 - 119, h / 2 + 18, 239, 24 };
    powerSwitch->setBounds(w - R, 0, R, h);
}

void VoiceDisguisePlate::paint(juce::Graphics& g)
{
    g.setGradientFill(background);
    g.fillAll();
    const auto placement = juce::RectanglePlacement::centred;
    // A picture that could not be made is left out and the rest of the plate is still drawn.
    if (grille != nullptr)
        grille->drawWithin(g, grilleArea.toFloat(), placement, 1.0f);
    if (disguise != nullptr)
        disguise->drawWithin(g, disguiseArea.toFloat(), placement, 1.0f);
    if (titleArt != nullptr)
        titleArt->drawWithin(g, titleArea.toFloat(), placement, 1.0f);
}
