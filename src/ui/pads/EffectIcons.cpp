/*
 * Turns an effect number into a drawable icon. The SVG texts are joined from string literals at
 * compile time and parsed anew on each call, so each caller owns a separate drawable. Both an
 * unknown number and a failed parse end in an empty drawable, so the result is never null.
 */
#include "ui/pads/EffectIcons.h"

namespace effect_icons {

namespace {

// The # operator turns the arguments into text, so they must be plain numbers. PLEXO_SVG(51, 40)
// gives a width of 51, a height of 40 and a viewBox of 0 0 51 40, so one path unit is one pixel at
// the icon's own size.
#define PLEXO_SVG(w, h) "<svg xmlns='http://www.w3.org/2000/svg' width='" #w "' height='" #h "' viewBox='0 0 " #w " " #h "'>"
// A vertical white to silver gradient for strokes.
#define PLEXO_SILVER                                                                                                   \
    "<defs><linearGradient id='silver' x1='0' y1='0' x2='0' y2='1'><stop offset='0' stop-color='#FFFFFF'/>"            \
    "<stop offset='1' stop-color='#C1C1C1'/></linearGradient></defs>"

// Returns a pointer to a string literal, which lives as long as the program and must not be freed.
const char* SvgOf(int effect)
{
    switch (effect)
    {
        // The arcs share the centre (25.5, 20) and end at 45 degrees to it. For radius 8 the
        // offset is 8 x 0.707 = 5.66, giving 19.84 and 14.34; radii 15 and 22 work the same way,
        // so a changed radius needs new end points.
        case 0: // reverb: three pairs of arcs radiating left and right
            return PLEXO_SVG(51, 40) PLEXO_SILVER
                "<g fill='none' stroke='url(#silver)' stroke-width='3' stroke-linecap='round'>"
                "<path d='M19.84 14.34A8 8 0 0 0 19.84 25.66M31.16 14.34A8 8 0 0 1 31.16 25.66'/>"
                "<path d='M14.89 9.39A15 15 0 0 0 14.89 30.61M36.11 9.39A15 15 0 0 1 36.11 30.61'/>"
                "<path d='M9.94 4.44A22 22 0 0 0 9.94 35.56M41.06 4.44A22 22 0 0 1 41.06 35.56'/></g>"
                "<circle cx='25.5' cy='20' r='3' fill='url(#silver)'/></svg>";
        // One arc of radius 18 repeated at steps of 7 in x, from 11 to 39. Its ends lie 15.6 above
        // and below the middle line y = 18.5.
        case 1: // echo: overlapping arcs, solid and dashed in turn
            return PLEXO_SVG(49, 37) PLEXO_SILVER
                "<g fill='none' stroke='url(#silver)' stroke-width='2.5' stroke-linecap='round'>"
                "<path d='M11 2.9A18 18 0 0 1 11 34.1'/>"
                "<path d='M18 2.9A18 18 0 0 1 18 34.1' stroke-dasharray='3 3'/>"
                "<path d='M25 2.9A18 18 0 0 1 25 34.1'/>"
                "<path d='M32 2.9A18 18 0 0 1 32 34.1' stroke-dasharray='3 3'/>"
                "<path d='M39 2.9A18 18 0 0 1 39 34.1'/></g>"
                "<circle cx='4' cy='18.5' r='3' fill='url(#silver)'/></svg>";
        // This icon and those after it are plain white: they leave out PLEXO_SILVER, so a stroke
        // that referred to its gradient would find no definition.
        case 2: // voice disguise: a hat over round glasses
            return PLEXO_SVG(67, 44)
                "<path d='M18 17L21 4Q22 1 25 2L33.5 4L42 2Q45 1 46 4L49 17z' fill='#FFFFFF'/>"
                "<rect x='2' y='16' width='63' height='5' rx='2.5' fill='#FFFFFF'/>"
                "<g fill='none' stroke='#FFFFFF' stroke-width='3'>"
                "<circle cx='22' cy='33' r='8.5'/><circle cx='45' cy='33' r='8.5'/>"
                "<path d='M30.5 32Q33.5 29 36.5 32'/><path d='M13.5 31L6 28M53.5 31L61 28'/></g></svg>";
        // The fader's knob is centred on its line: 32 + 11 / 2 = 37.5.
        case 3: // pitch shift: a flat, a natural and a sharp over a fader
            return PLEXO_SVG(61, 43)
                "<g fill='none' stroke='#FFFFFF' stroke-width='2.5' stroke-linecap='round'>"
                "<path d='M8 2V26C14 24 17 19 14 16.5C12 15 9.5 16 8 18'/>"
                "<path d='M26 4V22L35 19.5M35 9V27L26 29.5'/>"
                "<path d='M47 4V28M53 2V26M44 12.5L56 9.5M44 21.5L56 18.5'/>"
                "<path d='M3 37.5H58'/></g>"
                "<rect x='34' y='32' width='10' height='11' rx='2' fill='#FFFFFF'/></svg>";
        // The head, ears and eyes mirror each other about x = 27.5, the middle of the 55-wide
        // picture.
        case 4: // robot: a head with an antenna
            return PLEXO_SVG(55, 57)
                "<circle cx='27.5' cy='5' r='4' fill='#FFFFFF'/>"
                "<path d='M27.5 9V16' stroke='#FFFFFF' stroke-width='3'/>"
                "<rect x='8' y='16' width='39' height='37' rx='7' fill='none' stroke='#FFFFFF' stroke-width='3.5'/>"
                "<rect x='1' y='28' width='5' height='13' rx='2' fill='#FFFFFF'/>"
                "<rect x='49' y='28' width='5' height='13' rx='2' fill='#FFFFFF'/>"
                "<circle cx='19.5' cy='30' r='5' fill='#FFFFFF'/><circle cx='35.5' cy='30' r='5' fill='#FFFFFF'/>"
                "<path d='M17 43H38' stroke='#FFFFFF' stroke-width='3.5' stroke-linecap='round'/></svg>";
        // The horn and the outer sound lines mirror about y = 23.5, half of the height 47.
        case 5: // megaphone: the horn with three sound lines
            return PLEXO_SVG(64, 47)
                "<path d='M4 16H16L38 4V43L16 31H4z' fill='#FFFFFF' stroke='#FFFFFF' stroke-width='2' "
                "stroke-linejoin='round'/>"
                "<path d='M16 31L20 44H27L23.5 33' fill='#FFFFFF'/>"
                "<g stroke='#FFFFFF' stroke-width='3' stroke-linecap='round'>"
                "<path d='M46 14L56 8M47 23.5H60M46 33L56 39'/></g></svg>";
        default:
            break;
    }
    // Well-formed SVG with nothing in it, so an unknown effect number still passes through the
    // parser normally.
    return PLEXO_SVG(1, 1) "</svg>";
}

#undef PLEXO_SILVER
#undef PLEXO_SVG

} // namespace

std::unique_ptr<juce::Drawable> Make(int effect)
{
    std::unique_ptr<juce::Drawable> drawable;
    // parseXML gives null for malformed text and createFromSVG can give null too; either way
    // drawable stays null and the fallback below applies.
    if (auto xml = juce::parseXML(juce::String::fromUTF8(SvgOf(effect))))
        drawable = juce::Drawable::createFromSVG(*xml);
    // Callers can use the result without a null check; a broken icon simply shows nothing.
    if (drawable == nullptr)
        drawable = std::make_unique<juce::DrawableComposite>();
    return drawable;
}

} // namespace effect_icons
