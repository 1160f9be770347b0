/*
 * Builds the strips' pictures as JUCE drawables from fixed path coordinates. Each builder starts
 * from Canvas, gathers outlines in one or more paths and passes them to Add, which fills a path
 * with a single colour. Add sets no stroke, so lines are first converted to filled outlines. The
 * caller owns the returned drawable, and Recoloured derives tinted copies.
 */
#include "ui/mixer/StripImages.h"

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
    // Fully transparent black does not equal the shapes' opaque black, so recolouring black leaves
    // the frame invisible.
    frame->setFill(juce::Colours::transparentBlack);
    // The composite deletes its children, so release hands over ownership.
    canvas->addAndMakeVisible(frame.release());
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
    // Works on a deep copy, so the source keeps its colours. Only fills that equal the old colour,
    // alpha included, change; without a match the copy looks like the source.
    auto copy = image.createCopy();
    copy->replaceColour(from, to);
    return copy;
}

std::unique_ptr<juce::Drawable> Speaker()
{
    auto c = Canvas(16.0f, 16.0f);
    auto p = SpeakerPath();
    juce::Path waves;
    // Angles run clockwise from twelve o'clock in radians: 0.6 to 2.55 is about 34 to 146 degrees,
    // facing right. The final true starts a new sub-path; without it a line would join the two
    // arcs.
    waves.addCentredArc(9.0f, 8.0f, 3.5f, 3.5f, 0.0f, 0.6f, 2.55f, true);
    waves.addCentredArc(9.0f, 8.0f, 6.0f, 6.0f, 0.0f, 0.6f, 2.55f, true);
    juce::PathStrokeType(1.3f).createStrokedPath(waves, waves);
    p.addPath(waves);
    Add(*c, p, juce::Colours::black);
    return c;
}

std::unique_ptr<juce::Drawable> Headphones()
{
    auto c = Canvas(16.0f, 16.0f);
    juce::Path band;
    band.addCentredArc(8.0f, 9.0f, 6.0f, 6.0f, 0.0f, -juce::MathConstants<float>::halfPi,
                       juce::MathConstants<float>::halfPi, true);
    juce::PathStrokeType(1.6f).createStrokedPath(band, band);
    // The cups join after the stroking, so they stay solid instead of becoming hollow outlines.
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
    // Closed, the links span x 1 to 7 and 6 to 12, overlapping by 1; open, each moves 1.5
    // outwards, leaving 2 between 5.5 and 7.5.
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
    pill.addRoundedRectangle(0.0f, 0.0f, 58.0f, 23.0f, 11.5f);
    Add(*c, pill, juce::Colour(0xff0066ffu));
    juce::Path arrow;
    arrow.startNewSubPath(14.0f, 11.5f);
    arrow.lineTo(40.0f, 11.5f);
    juce::PathStrokeType(2.0f).createStrokedPath(arrow, arrow);
    // The head starts at x 39, 1 before the shaft ends, so no seam shows.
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
    // The badge counts from 1: index 0 shows 1 and index 3 shows 4. Callers must handle -1, the
    // strip's value for none, themselves, since it would draw 0.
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
    p.addRectangle(0.0f, 4.0f, 12.0f, 2.0f);
    p.addRoundedRectangle(12.0f, 1.0f, 6.0f, 8.0f, 1.0f);
    p.addRoundedRectangle(24.0f, 1.0f, 6.0f, 8.0f, 1.0f);
    p.addRectangle(30.0f, 4.0f, 12.0f, 2.0f);
    // The prongs end at x 20.5, leaving 3.5 free before the other half at 24.
    p.addRectangle(18.0f, 2.5f, 2.5f, 1.5f);
    p.addRectangle(18.0f, 6.0f, 2.5f, 1.5f);
    Add(*c, p, juce::Colours::black);
    return c;
}

} // namespace strip_images
