/*
 * Builds the pad editor's icons from SVG text held in the code. Make looks up the text of a
 * picture, parses it into a new drawable and swaps its black for the wanted colour; nothing is
 * cached, so each call parses again and adds one to a shared counter that BuildCount reads.
 * SetWhiteImages uses Make once per call and derives the pressed look from a copy.
 */
#include "ui/pads/PadPictures.h"

namespace pad_pictures {

namespace {

// A plain int without locking, so calls to Make and BuildCount belong on one thread.
int builds = 0;

// The # operator turns the arguments into text as written, so they must be literal numbers; a
// constant's name would end up in the SVG. The viewBox equals the size, so one path unit is one
// unit of the picture.
#define PLEXO_SVG(w, h) "<svg xmlns='http://www.w3.org/2000/svg' width='" #w "' height='" #h "' viewBox='0 0 " #w " " #h "'>"

// Shapes must be drawn in #000, because that is the one colour Make replaces; anything else would
// keep its own colour. The result points to a string literal, so nobody frees it.
const char* SvgOf(Picture picture)
{
    switch (picture)
    {
        case Picture::Sound:
            // Five bars 10.5 apart stand on one baseline: y plus height is 46 for each, as in 18 +
            // 28 and 6 + 40. The last ends at 42 + 7 = 49, the full width.
            return PLEXO_SVG(49, 46) "<rect x='0' y='18' width='7' height='28' rx='3.5' fill='#000'/>"
                                     "<rect x='10.5' y='6' width='7' height='40' rx='3.5' fill='#000'/>"
                                     "<rect x='21' y='0' width='7' height='46' rx='3.5' fill='#000'/>"
                                     "<rect x='31.5' y='12' width='7' height='34' rx='3.5' fill='#000'/>"
                                     "<rect x='42' y='24' width='7' height='22' rx='3.5' fill='#000'/></svg>";
        case Picture::Effects:
            return PLEXO_SVG(47, 28) "<path d='M2 28V0h18v5H7.5v7H18v5H7.5v11z' fill='#000'/>"
                                     "<path d='M24 0h6.5l6.5 10 6.5-10H47l-9.5 14L47 28h-6.5L37 18 30.5 28H24l9.5-14z' "
                                     "fill='#000'/></svg>";
        case Picture::Mixer:
            // Each knob is 10 wide and centred on its line: the lines are at x 5, 15 and 25, the
            // knobs start at 0, 10 and 20.
            return PLEXO_SVG(30, 33) "<path d='M5 0v33M15 0v33M25 0v33' stroke='#000' stroke-width='2'/>"
                                     "<rect x='0' y='20' width='10' height='6' rx='1.5' fill='#000'/>"
                                     "<rect x='10' y='5' width='10' height='6' rx='1.5' fill='#000'/>"
                                     "<rect x='20' y='14' width='10' height='6' rx='1.5' fill='#000'/></svg>";
        case Picture::Midi:
            // The D is an outer and an inner outline in one path; the evenodd rule leaves the
            // inner one as a hole whichever way it is drawn.
            return PLEXO_SVG(139, 52) "<path d='M0 52V0h10l16 26L42 0h10v52h-10V18L26 44 10 18v34z' fill='#000'/>"
                                      "<rect x='60' y='0' width='10' height='52' fill='#000'/>"
                                      "<path d='M78 0h18a26 26 0 0 1 0 52H78zM88 10v32h8a16 16 0 0 0 0-32z' "
                                      "fill='#000' fill-rule='evenodd'/>"
                                      "<rect x='129' y='0' width='10' height='52' fill='#000'/></svg>";
        case Picture::Plus:
            // The arms are 60 thick and centred, since 216 + 60 + 216 = 492.
            return PLEXO_SVG(492, 492) "<path d='M216 0h60v216h216v60H276v216h-60V276H0v-60h216z' fill='#000'/></svg>";
        case Picture::OneShot:
            return PLEXO_SVG(6, 14) "<path d='M0 3.5L4 0h2v14H3.5V3.2L1.2 5.2z' fill='#000'/></svg>";
        case Picture::Hold:
            return PLEXO_SVG(22, 22) "<path d='M19.5 11A8.5 8.5 0 1 1 16 4.1' fill='none' stroke='#000' stroke-width='2'/>"
                                     "<path d='M13 1l6 2-3 5z' fill='#000'/>"
                                     "<path d='M11 6v5.5l3.5 2.5' fill='none' stroke='#000' stroke-width='2'/></svg>";
        case Picture::Toggle:
            return PLEXO_SVG(27, 25) "<rect x='0' y='2' width='3' height='21' fill='#000'/>"
                                     "<path d='M6 25L12 0h2.5L8.5 25z' fill='#000'/>"
                                     "<ellipse cx='21' cy='12.5' rx='4.5' ry='9' fill='none' stroke='#000' "
                                     "stroke-width='3'/></svg>";
        case Picture::Loop:
            return PLEXO_SVG(59, 28) "<path d='M29.5 14C24 6 19 3 14 3a11 11 0 0 0 0 22c5 0 10-3 15.5-11S40 3 45 3a11 11 0 0 1 "
                                     "0 22c-5 0-10-3-15.5-11z' fill='none' stroke='#000' stroke-width='5'/></svg>";
        case Picture::NoLoop:
            // The same curve as Loop, moved down by 12 (its start goes from y 14 to 26) and
            // crossed by a slash. The height grows by 24, from 28 to 52, so the curve stays
            // centred; a change to one curve belongs in both.
            return PLEXO_SVG(59, 52) "<path d='M29.5 26C24 18 19 15 14 15a11 11 0 0 0 0 22c5 0 10-3 15.5-11S40 15 45 15a11 11 0 0 1 "
                                     "0 22c-5 0-10-3-15.5-11z' fill='none' stroke='#000' stroke-width='5'/>"
                                     "<path d='M10 50L49 2' stroke='#000' stroke-width='5'/></svg>";
        case Picture::Replay:
            return PLEXO_SVG(44, 35) "<path d='M8 18a16 14 0 1 1 6 12' fill='none' stroke='#000' stroke-width='5'/>"
                                     "<path d='M0 14h16L8 26z' fill='#000'/></svg>";
        case Picture::Continue:
            return PLEXO_SVG(49, 33) "<path d='M0 16.5h30' stroke='#000' stroke-width='5'/>"
                                     "<path d='M24 4l14 12.5L24 29z' fill='#000'/>"
                                     "<rect x='42' y='0' width='7' height='33' fill='#000'/></svg>";
        case Picture::PlayOnce:
            return PLEXO_SVG(44, 47) "<path d='M22 4.5a19.5 19.5 0 1 0 19.5 19.5' fill='none' stroke='#000' stroke-width='5'/>"
                                     "<path d='M22 0l9 4.5-9 4.5z' fill='#000'/>"
                                     "<path d='M17 18l6-5h3v24h-4.5V19.5L19.5 22z' fill='#000'/></svg>";
        case Picture::Pencil:
            return PLEXO_SVG(31, 31) "<path d='M3 23L21 5l5 5-18 18H3z' fill='#000'/>"
                                     "<path d='M23 3l2.5-2.5 5 5L28 8z' fill='#000'/></svg>";
        case Picture::Bin:
            return PLEXO_SVG(27, 30) "<rect x='0' y='4' width='27' height='3' fill='#000'/>"
                                     "<rect x='9' y='0' width='9' height='3' fill='#000'/>"
                                     "<path d='M3 9h21l-2 21H5z' fill='#000'/></svg>";
        case Picture::ChooseFile:
            return PLEXO_SVG(37, 31) "<path d='M0 3a3 3 0 0 1 3-3h10l4 4h15a3 3 0 0 1 3 3v3H8L0 27z' fill='#000'/>"
                                     "<path d='M9 12h28l-7 19H0z' fill='#000'/></svg>";
        case Picture::DropIn:
            return PLEXO_SVG(37, 30) "<path d='M0 17h4v9h29v-9h4v13H0z' fill='#000'/>"
                                     "<path d='M16 0h5v12h6l-8.5 10L10 12h6z' fill='#000'/></svg>";
        case Picture::DropOut:
            // Shares DropIn's tray; the arrow is mirrored by taking each y as 22 - y, so its tip
            // moves from 22 to 0.
            return PLEXO_SVG(37, 30) "<path d='M0 17h4v9h29v-9h4v13H0z' fill='#000'/>"
                                     "<path d='M16 22h5V10h6L18.5 0 10 10h6z' fill='#000'/></svg>";
        case Picture::PreviousBank:
            return PLEXO_SVG(315, 315) "<path d='M220 20L80 157.5 220 295' fill='none' stroke='#000' stroke-width='40' "
                                       "stroke-linecap='round' stroke-linejoin='round'/></svg>";
        case Picture::NextBank:
            // The stroke grows with the larger canvas: 56 of 452 is about the same share as
            // PreviousBank's 40 of 315, so both arrows look equally heavy at one size.
            return "<svg xmlns='http://www.w3.org/2000/svg' width='451.846' height='451.847' "
                   "viewBox='0 0 451.846 451.847'><path d='M130 30l195.9 195.9L130 421.8' fill='none' stroke='#000' "
                   "stroke-width='56' stroke-linecap='round' stroke-linejoin='round'/></svg>";
    }
    // Reached only by a value that matches no case. It is still well-formed SVG, so the result is
    // a blank picture. Without a default label, compilers can warn about an enumerator that has no
    // case.
    return PLEXO_SVG(1, 1) "</svg>";
}

#undef PLEXO_SVG

} // namespace

// The result is never null, and the caller owns it.
std::unique_ptr<juce::Drawable> Make(Picture picture, juce::Colour colour)
{
    // Counted before parsing, so a call that ends in the empty fallback counts too.
    ++builds;
    std::unique_ptr<juce::Drawable> drawable;
    if (auto xml = juce::parseXML(juce::String::fromUTF8(SvgOf(picture))))
        drawable = juce::Drawable::createFromSVG(*xml);
    if (drawable == nullptr)
        drawable = std::make_unique<juce::DrawableComposite>();
    // Only exact opaque black is matched, in fills and strokes alike, which is why the SVG texts
    // stick to #000.
    drawable->replaceColour(juce::Colour(0xff000000u), colour);
    return drawable;
}

void SetWhiteImages(juce::DrawableButton& button, Picture picture, bool pressable)
{
    const auto icon = Make(picture, juce::Colours::white);
    std::unique_ptr<juce::Drawable> pressed;
    if (pressable)
    {
        // Copying spares a second parse and keeps the count at one per button. The replacement
        // finds its target because Make has just turned the shapes exactly white.
        pressed = icon->createCopy();
        pressed->replaceColour(juce::Colours::white, juce::Colours::white.darker(0.2f));
    }
    // DrawableButton copies the images it is given, so the local drawables may go at the end of
    // this function. With null for the over and down images it falls back to the normal one, so a
    // button that is not pressable looks the same throughout.
    button.setImages(icon.get(), pressable ? icon.get() : nullptr, pressed.get());
}

int BuildCount() noexcept
{
    // The count never goes back to 0, so the builds caused by one operation are the difference
    // between two readings.
    return builds;
}

} // namespace pad_pictures
