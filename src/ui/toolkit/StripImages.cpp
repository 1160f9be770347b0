/*
 * Builds small pictures as vector drawables, most of them from shapes given in code. Canvas starts
 * a picture of fixed size, a function collects shapes in a path in those units, and Add lays the
 * path on the canvas in one colour, later paths on top. Lines are first turned into filled
 * outlines, so that a single fill colours lines and solid shapes alike and Recoloured can swap it.
 * The caller owns the result.
 */
#include "ui/toolkit/StripImages.h"

#include "ui/toolkit/EmbeddedPictures.h"

namespace strip_images {

namespace {

/** A picture of the given size: a transparent frame that fixes its bounds, then the shapes. */
std::unique_ptr<juce::DrawableComposite> Canvas(float w, float h)
{
    auto canvas = std::make_unique<juce::DrawableComposite>();
    auto frame = std::make_unique<juce::DrawablePath>();
    juce::Path p;
    p.addRectangle(0.0f, 0.0f, w, h);
    frame->setPath(p);
    frame->setFill(juce::Colours::transparentBlack);
    // The composite deletes its children when it is destroyed, so release hands the frame over to
    // it.
    canvas->addAndMakeVisible(frame.release());
    // The content area must match, or the composite scales its children from JUCE's default 100 x 100.
    canvas->setContentArea(juce::Rectangle<float>(w, h));
    canvas->setBoundingBox(juce::Parallelogram<float>(juce::Rectangle<float>(w, h)));
    return canvas;
}

void Add(juce::DrawableComposite& canvas, const juce::Path& path, juce::Colour colour)
{
    auto shape = std::make_unique<juce::DrawablePath>();
    shape->setPath(path);
    shape->setFill(colour);
    canvas.addAndMakeVisible(shape.release());
}

// The outline is symmetrical about y = 8 and ends at x = 9, which leaves the right side of a
// 16-wide canvas for the waves or the cross.
juce::Path SpeakerPath()
{
    juce::Path p;
    p.startNewSubPath(2.0f, 5.5f);
    p.lineTo(5.0f, 5.5f);
    p.lineTo(9.0f, 2.0f);
    p.lineTo(9.0f, 14.0f);
    p.lineTo(5.0f, 10.5f);
    p.lineTo(2.0f, 10.5f);
    p.closeSubPath();
    return p;
}

} // namespace

std::unique_ptr<juce::Drawable> Recoloured(const juce::Drawable& image, juce::Colour from, juce::Colour to)
{
    // The swap is made in a copy, so the given image stays as it is. Only fills that match `from`
    // exactly change, alpha included.
    auto copy = image.createCopy();
    copy->replaceColour(from, to);
    return copy;
}

std::unique_ptr<juce::Drawable> Speaker()
{
    auto c = Canvas(16.0f, 16.0f);
    auto p = SpeakerPath();
    juce::Path waves;
    // Angles run clockwise from the top, so 0.6 to 2.55 is centred close to a quarter turn and the
    // waves open to the right of the cone.
    waves.addCentredArc(9.0f, 8.0f, 3.5f, 3.5f, 0.0f, 0.6f, 2.55f, true);
    waves.addCentredArc(9.0f, 8.0f, 6.0f, 6.0f, 0.0f, 0.6f, 2.55f, true);
    // The outline of the stroke replaces the centre lines in the same path. This comes before the
    // waves join the speaker, or the solid body would be outlined too.
    juce::PathStrokeType(1.3f).createStrokedPath(waves, waves);
    p.addPath(waves);
    Add(*c, p, juce::Colours::black);
    return c;
}

std::unique_ptr<juce::Drawable> Headphones()
{
    auto c = Canvas(16.0f, 16.0f);
    juce::Path band;
    // The half circle runs from the left over the top to the right and ends at x = 2 and x = 14,
    // where the ear cups added below cover its ends.
    band.addCentredArc(8.0f, 9.0f, 6.0f, 6.0f, 0.0f, -juce::MathConstants<float>::halfPi,
                       juce::MathConstants<float>::halfPi, true);
    juce::PathStrokeType(1.6f).createStrokedPath(band, band);
    band.addRoundedRectangle(1.5f, 8.5f, 3.5f, 6.0f, 1.0f);
    band.addRoundedRectangle(11.0f, 8.5f, 3.5f, 6.0f, 1.0f);
    Add(*c, band, juce::Colour(0xff262626u));
    return c;
}

std::unique_ptr<juce::Drawable> DisableGlyph()
{
    auto c = Canvas(16.0f, 16.0f);
    juce::Path ring;
    ring.addEllipse(2.0f, 2.0f, 12.0f, 12.0f);
    // The bar is a sub-path of its own, and its ends lie about 5.7 from the centre, within the
    // ring's stroke from 5 to 7.
    ring.startNewSubPath(4.0f, 12.0f);
    ring.lineTo(12.0f, 4.0f);
    juce::PathStrokeType(2.0f).createStrokedPath(ring, ring);
    Add(*c, ring, juce::Colours::black);
    return c;
}

std::unique_ptr<juce::Drawable> MutedInStream()
{
    auto c = Canvas(16.0f, 16.0f);
    auto p = SpeakerPath();
    juce::Path cross;
    cross.startNewSubPath(10.5f, 5.5f);
    cross.lineTo(15.0f, 10.5f);
    cross.startNewSubPath(15.0f, 5.5f);
    cross.lineTo(10.5f, 10.5f);
    juce::PathStrokeType(1.5f).createStrokedPath(cross, cross);
    p.addPath(cross);
    Add(*c, p, juce::Colours::black);
    return c;
}

std::unique_ptr<juce::Drawable> Chain(bool linked)
{
    auto c = Canvas(13.0f, 13.0f);
    juce::Path links;
    // Linked, the ovals span x 1 to 7 and 6 to 12 and overlap by 1; unlinked, each moves 1.5
    // outwards, to end at 5.5 and begin at 7.5.
    const float gap = linked ? 0.0f : 1.5f;
    links.addRoundedRectangle(1.0f - gap, 4.5f, 6.0f, 4.0f, 2.0f);
    links.addRoundedRectangle(6.0f + gap, 4.5f, 6.0f, 4.0f, 2.0f);
    juce::PathStrokeType(1.3f).createStrokedPath(links, links);
    if (linked)
        links.addRectangle(4.5f, 6.0f, 4.0f, 1.0f);
    Add(*c, links, juce::Colours::white);
    return c;
}

std::unique_ptr<juce::Drawable> MatchStreamPill()
{
    auto c = Canvas(58.0f, 23.0f);
    juce::Path pill;
    // A corner radius of half the height makes the ends full half circles.
    pill.addRoundedRectangle(0.0f, 0.0f, 58.0f, 23.0f, 11.5f);
    Add(*c, pill, juce::Colour(0xff0066ffu));
    juce::Path arrow;
    arrow.startNewSubPath(14.0f, 11.5f);
    arrow.lineTo(40.0f, 11.5f);
    juce::PathStrokeType(2.0f).createStrokedPath(arrow, arrow);
    // Added after the stroking so that it stays a solid head; its base at x = 39 overlaps the
    // shaft, which ends at 40.
    arrow.addTriangle(46.0f, 11.5f, 39.0f, 7.0f, 39.0f, 16.0f);
    Add(*c, arrow, juce::Colours::white);
    return c;
}

std::unique_ptr<juce::Drawable> HeadphoneBadge(int index)
{
    auto c = Canvas(22.0f, 21.0f);
    juce::Path disc;
    disc.addEllipse(0.5f, 0.0f, 21.0f, 21.0f);
    Add(*c, disc, juce::Colour(0xff3f4245u));
    juce::Path glyph;
    juce::GlyphArrangement ga;
    // The index counts from 0 and the badge from 1, so index 0 shows "1". The digits become a
    // path, which Add can fill like the other shapes.
    ga.addFittedText(juce::Font(13.0f, juce::Font::bold), juce::String(index + 1), 0.5f, 0.0f, 21.0f, 21.0f,
                     juce::Justification::centred, 1);
    ga.createPath(glyph);
    Add(*c, glyph, juce::Colours::white);
    return c;
}

std::unique_ptr<juce::Drawable> UnpluggedGlyph()
{
    auto c = Canvas(42.0f, 10.0f);
    juce::Path p;
    // The halves face each other: the left body ends at x = 18, its prongs reach 20.5, and the
    // right body starts at 24, which leaves 3.5 open.
    p.addRectangle(0.0f, 4.0f, 12.0f, 2.0f);
    p.addRoundedRectangle(12.0f, 1.0f, 6.0f, 8.0f, 1.0f);
    p.addRoundedRectangle(24.0f, 1.0f, 6.0f, 8.0f, 1.0f);
    p.addRectangle(30.0f, 4.0f, 12.0f, 2.0f);
    p.addRectangle(18.0f, 2.5f, 2.5f, 1.5f);
    p.addRectangle(18.0f, 6.0f, 2.5f, 1.5f);
    Add(*c, p, juce::Colours::black);
    return c;
}

std::unique_ptr<juce::Drawable> GainSign(bool plus)
{
    auto c = Canvas(10.0f, 10.0f);
    juce::Path p;
    p.addRectangle(0.0f, 4.0f, 10.0f, 2.0f);
    if (plus)
        p.addRectangle(4.0f, 0.0f, 2.0f, 10.0f);
    Add(*c, p, juce::Colours::black);
    return c;
}

std::unique_ptr<juce::Drawable> InputSymbol()
{
    auto c = Canvas(33.0f, 31.0f);
    juce::Path ring;
    ring.addCentredArc(18.5f, 15.5f, 13.0f, 13.0f, 0.0f, 0.55f, juce::MathConstants<float>::twoPi - 0.55f, true);
    juce::PathStrokeType(2.5f).createStrokedPath(ring, ring);
    juce::Path arrow;
    arrow.addRectangle(1.0f, 14.25f, 14.0f, 2.5f);
    arrow.addTriangle(13.0f, 9.5f, 20.0f, 15.5f, 13.0f, 21.5f);
    ring.addPath(arrow);
    Add(*c, ring, juce::Colours::black);
    return c;
}

std::unique_ptr<juce::Drawable> Microphone()
{
    auto c = Canvas(10.0f, 14.0f);
    juce::Path p;
    p.addRoundedRectangle(2.5f, 0.0f, 5.0f, 8.5f, 2.5f);
    juce::Path cradle;
    // From the right through the bottom to the left: the lower half of the circle, stroked on its
    // own so that the capsule stays solid.
    cradle.addCentredArc(5.0f, 6.0f, 4.0f, 4.0f, 0.0f, juce::MathConstants<float>::halfPi,
                         juce::MathConstants<float>::pi + juce::MathConstants<float>::halfPi, true);
    juce::PathStrokeType(1.2f).createStrokedPath(cradle, cradle);
    p.addPath(cradle);
    p.addRectangle(4.4f, 10.0f, 1.2f, 3.0f);
    p.addRectangle(2.0f, 12.8f, 6.0f, 1.2f);
    Add(*c, p, juce::Colours::black);
    return c;
}

std::unique_ptr<juce::Drawable> Gear()
{
    auto c = Canvas(22.0f, 22.0f);
    juce::Path p;
    p.addStar({ 11.0f, 11.0f }, 8, 8.0f, 11.0f);
    // With the even-odd rule the circle inside the star is a hole of radius 4 and not more of the
    // same fill.
    p.setUsingNonZeroWinding(false);
    p.addEllipse(7.0f, 7.0f, 8.0f, 8.0f);
    Add(*c, p, juce::Colours::white);
    return c;
}

std::unique_ptr<juce::Drawable> Cube()
{
    auto c = Canvas(17.0f, 20.0f);
    juce::Path top, left, right;
    // Each face is a path of its own because each has its own alpha, with gaps between them as
    // edges. Recolouring plain white changes only the top face, as the other two are translucent.
    top.addQuadrilateral(8.5f, 0.0f, 17.0f, 5.0f, 8.5f, 10.0f, 0.0f, 5.0f);
    left.addQuadrilateral(0.0f, 6.0f, 8.0f, 10.7f, 8.0f, 20.0f, 0.0f, 15.0f);
    right.addQuadrilateral(9.0f, 10.7f, 17.0f, 6.0f, 17.0f, 15.0f, 9.0f, 20.0f);
    Add(*c, top, juce::Colours::white);
    Add(*c, left, juce::Colours::white.withAlpha(0.8f));
    Add(*c, right, juce::Colours::white.withAlpha(0.6f));
    return c;
}

namespace {

std::unique_ptr<juce::Drawable> Bars(float w, float h, std::initializer_list<float> heights, juce::Colour colour)
{
    auto c = Canvas(w, h);
    const float n = float(heights.size());
    // Each bar takes 0.6 of its share of the width and is centred in it: five bars across 49 have
    // a pitch of 9.8, a width of 5.88 and a first x of 1.96.
    const float pitch = w / n;
    const float bar = pitch * 0.6f;
    juce::Path p;
    float x = (pitch - bar) / 2.0f;
    for (float part : heights)
    {
        // Heights are fractions of the canvas, centred vertically: 0.5 of a height of 40 is a bar
        // of 20 that starts at y = 10.
        const float bh = h * part;
        p.addRoundedRectangle(x, (h - bh) / 2.0f, bar, bh, bar / 2.0f);
        x += pitch;
    }
    Add(*c, p, colour);
    return c;
}

} // namespace

std::unique_ptr<juce::Drawable> SoundBars()
{
    return Bars(49.0f, 46.0f, { 0.45f, 0.8f, 1.0f, 0.65f, 0.35f }, juce::Colours::black);
}

std::unique_ptr<juce::Drawable> SoundsTile()
{
    return Bars(11.0f, 13.0f, { 0.55f, 1.0f, 0.75f, 0.4f }, juce::Colour(0xff161616u));
}

std::unique_ptr<juce::Drawable> AddPlus()
{
    auto c = Canvas(16.0f, 15.0f);
    juce::Path p;
    p.addRoundedRectangle(0.0f, 6.5f, 16.0f, 2.0f, 1.0f);
    p.addRoundedRectangle(7.0f, 0.0f, 2.0f, 15.0f, 1.0f);
    Add(*c, p, juce::Colour(0xffc6c6c6u));
    return c;
}

std::unique_ptr<juce::Drawable> PairLink(bool unlinked)
{
    auto c = Canvas(20.0f, 20.0f);
    juce::Path links;
    // The links are laid out level and then turned 45 degrees anticlockwise about the centre, so
    // they run from lower left to upper right.
    const auto rotation = juce::AffineTransform::rotation(-juce::MathConstants<float>::pi / 4.0f, 10.0f, 10.0f);
    links.addRoundedRectangle(1.5f, 7.0f, 8.0f, 6.0f, 3.0f);
    links.addRoundedRectangle(10.5f, 7.0f, 8.0f, 6.0f, 3.0f);
    if (!unlinked)
        links.addLineSegment({ 7.0f, 10.0f, 13.0f, 10.0f }, 1.0f);
    links.applyTransform(rotation);
    juce::PathStrokeType(1.6f).createStrokedPath(links, links);
    // Added after the turn and the stroking, the strike keeps to the other diagonal and its own
    // width of 1.6.
    if (unlinked)
        links.addLineSegment({ 3.0f, 3.0f, 17.0f, 17.0f }, 1.6f);
    Add(*c, links, juce::Colours::black);
    return c;
}

std::unique_ptr<juce::Drawable> DownChevron()
{
    // Here the picture is parsed from embedded SVG data, and JUCE returns null for data it cannot
    // read.
    return juce::Drawable::createFromImageData(plexo::chevronDownSvg, plexo::chevronDownSvgSize);
}

} // namespace strip_images
