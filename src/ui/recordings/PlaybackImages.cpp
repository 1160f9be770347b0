/*
 * Draws the playback images as vector paths, so they need no image files and scale without loss.
 * Each public function builds its shapes in a fixed coordinate frame, fills them and passes them
 * to Compose, which fixes the size and takes over the parts. The order of the parts is the drawing
 * order, back to front.
 */
#include "ui/recordings/PlaybackImages.h"

#include "ui/toolkit/BrandFonts.h"

namespace plexo::playback {
namespace {

const juce::Colour white(0xFFFFFFFFu);

std::unique_ptr<juce::DrawablePath> Filled(const juce::Path& path, juce::Colour colour)
{
    auto d = std::make_unique<juce::DrawablePath>();
    d->setPath(path);
    d->setFill(colour);
    return d;
}

/** A composite of the given parts whose bounds are exactly (0, 0, w, h). */
std::unique_ptr<juce::Drawable> Compose(std::vector<std::unique_ptr<juce::Drawable>> parts, float w, float h)
{
    auto c = std::make_unique<juce::DrawableComposite>();
    // An invisible frame fixes the image's size whatever the drawn parts cover.
    juce::Path frame;
    frame.addRectangle(0.0f, 0.0f, w, h);
    c->addAndMakeVisible(Filled(frame, juce::Colours::transparentBlack).release());
    // The composite deletes its children, so release() passes ownership on.
    for (auto& p : parts)
        c->addAndMakeVisible(p.release());
    c->setBoundingBox(juce::Rectangle<float>(0.0f, 0.0f, w, h));
    // Content area and bounding box are the same rectangle, so the parts are drawn unscaled in
    // their own coordinates.
    c->setContentArea(juce::Rectangle<float>(0.0f, 0.0f, w, h));
    return c;
}

juce::Path RoundArrow(juce::Rectangle<float> circle, bool clockwise, float thickness)
{
    // An open circle from the top, with a head at its start pointing along the turn.
    const float gap = 0.9f;
    juce::Path arc;
    // Angles count clockwise from the top. The clockwise arc runs from 0.9 to two pi, which leaves
    // about 52 degrees open to the right of the top; the other arc is its mirror image.
    const float from = clockwise ? gap : -gap;
    const float to = clockwise ? juce::MathConstants<float>::twoPi : -juce::MathConstants<float>::twoPi;
    arc.addCentredArc(circle.getCentreX(), circle.getCentreY(), circle.getWidth() / 2, circle.getHeight() / 2, 0.0f,
                      from, to, true);
    juce::Path stroked;
    juce::PathStrokeType(thickness).createStrokedPath(stroked, arc);
    const float x = circle.getCentreX(), y = circle.getY();
    const float d = clockwise ? -1.0f : 1.0f; // the head points against the gap
    juce::Path head;
    head.addTriangle(x + d * 1.0f, y - 4.5f, x + d * 1.0f, y + 4.5f, x + d * 6.5f, y);
    stroked.addPath(head);
    return stroked;
}

// The text becomes outlines, so it can join the arrow's path and share its fill. It stays on one
// line, squeezed if needed to fit the area.
juce::Path Digits(const juce::String& text, juce::Rectangle<float> area)
{
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText(GetFont(1, area.getHeight()), text, area.getX(), area.getY(), area.getWidth(),
                         area.getHeight(), juce::Justification::centred, 1);
    juce::Path p;
    glyphs.createPath(p);
    return p;
}

} // namespace

std::unique_ptr<juce::Drawable> MagnifierImage(bool plus)
{
    const float w = plus ? 11.0f : 10.0f, h = 10.0f;
    juce::Path p;
    juce::Path ring;
    ring.addEllipse(0.5f, 0.5f, 6.5f, 6.5f);
    juce::PathStrokeType(1.3f).createStrokedPath(p, ring);
    juce::Path handle;
    handle.startNewSubPath(6.2f, 6.2f);
    handle.lineTo(9.3f, 9.3f);
    juce::PathStrokeType(1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath(p, handle);
    // Both bars are centred on (3.75, 3.75), the middle of the ring's circle: 2.2 + 3.1 / 2 and
    // 3.3 + 0.9 / 2.
    p.addRectangle(2.2f, 3.3f, 3.1f, 0.9f);
    if (plus)
        p.addRectangle(3.3f, 2.2f, 0.9f, 3.1f);
    std::vector<std::unique_ptr<juce::Drawable>> parts;
    parts.push_back(Filled(p, white));
    return Compose(std::move(parts), w, h);
}

std::unique_ptr<juce::Drawable> MarkerImage(bool next)
{
    juce::Path p;
    p.addRectangle(1.0f, 2.0f, 3.0f, 20.0f);
    p.addTriangle(20.0f, 3.0f, 20.0f, 21.0f, 5.0f, 12.0f);
    // Mirrored as x to 22 - x: the bar moves from 1..4 to 18..21 and the triangle's tip from 5 to
    // 17, still inside the 22 wide frame.
    if (next)
        p.applyTransform(juce::AffineTransform::scale(-1.0f, 1.0f).translated(22.0f, 0.0f));
    std::vector<std::unique_ptr<juce::Drawable>> parts;
    parts.push_back(Filled(p, white));
    return Compose(std::move(parts), 22.0f, 24.0f);
}

std::unique_ptr<juce::Drawable> SkipImage(bool forward)
{
    std::vector<std::unique_ptr<juce::Drawable>> parts;
    if (!forward)
    {
        const juce::Rectangle<float> circle(6.0f, 3.0f, 30.0f, 30.0f);
        auto p = RoundArrow(circle, false, 2.5f);
        p.addPath(Digits("15", circle.reduced(7.0f, 8.0f)));
        parts.push_back(Filled(p, white));
        return Compose(std::move(parts), 42.0f, 36.0f);
    }
    const juce::Rectangle<float> circle(4.0f, 5.0f, 31.0f, 31.0f);
    auto p = RoundArrow(circle, true, 2.5f);
    p.addPath(Digits("30", circle.reduced(7.0f, 8.5f)));
    // Copied after the digits are in, so they cast a shadow too, and added to the parts first so
    // that it lies behind the white shape.
    auto shadow = p;
    shadow.applyTransform(juce::AffineTransform::translation(1.5f, 2.5f));
    parts.push_back(Filled(shadow, juce::Colour(0x66000000u)));
    parts.push_back(Filled(p, white));
    return Compose(std::move(parts), 41.0f, 45.0f);
}

} // namespace plexo::playback
