/*
 * Keeps the pictures as SVG text in string literals and turns one into a drawable on request.
 * Nothing is cached: each call to Make parses its text again and hands the caller a drawable of
 * its own.
 */
#include "ui/toolkit/TopBarPictures.h"

namespace plexo::pictures {

// Parsing the XML and building the drawable can each give null. Either failure falls through to an
// empty composite, which draws nothing, so callers need no null check.
std::unique_ptr<juce::Drawable> Make(const char* svg)
{
    if (auto xml = juce::parseXML(juce::String::fromUTF8(svg)))
        if (auto drawable = juce::Drawable::createFromSVG(*xml))
            return drawable;
    return std::make_unique<juce::DrawableComposite>();
}

// A macro because the colour is spliced in by joining adjacent literals at compile time, so fill
// must itself be a string literal. The three letters are stroked paths, which keeps the picture
// independent of fonts.
#define PLEXO_REC_DISC(fill)                                                                                       \
    "<svg xmlns='http://www.w3.org/2000/svg' width='51' height='50' viewBox='0 0 51 50'>"                           \
    "<circle cx='25.5' cy='25' r='24' fill='" fill "'/>"                                                            \
    "<circle cx='25.5' cy='25' r='18' fill='none' stroke='#1C1C1C' stroke-width='3'/>"                             \
    "<path d='M15 19h4.5a3 3 0 0 1 0 6H15zM15 25v6M18.5 25l2.5 6' fill='none' stroke='#1C1C1C' stroke-width='1.8'/>" \
    "<path d='M29 19h-5v12h5M24 25h4' fill='none' stroke='#1C1C1C' stroke-width='1.8'/>"                            \
    "<path d='M37 20.5a4.5 6 0 1 0 0 9' fill='none' stroke='#1C1C1C' stroke-width='1.8'/>"                          \
    "</svg>"

// A const at namespace scope is normally private to its source file. The extern declarations in
// the included header are what make these definitions visible to others.
const char* const recordOff = PLEXO_REC_DISC("#24FF00");
const char* const recordOn = PLEXO_REC_DISC("#FF0000");
#undef PLEXO_REC_DISC

const char* const marker = "<svg xmlns='http://www.w3.org/2000/svg' width='26' height='26' viewBox='0 0 26 26'>"
                           "<circle cx='13' cy='13' r='11.5' fill='none' stroke='#000' stroke-width='2'/>"
                           "<path d='M10 19V7l7 3-7 3' fill='none' stroke='#000' stroke-width='2'/></svg>";

// Each knob is 6 wide and starts 3 left of its track: tracks at 3, 10 and 17, knobs at 0, 7 and
// 14.
const char* const mixerView = "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='22' viewBox='0 0 20 22'>"
                              "<path d='M3 0v22M10 0v22M17 0v22' stroke='#FFF' stroke-width='1.5'/>"
                              "<rect x='0' y='13' width='6' height='4' rx='1' fill='#FFF'/>"
                              "<rect x='7' y='4' width='6' height='4' rx='1' fill='#FFF'/>"
                              "<rect x='14' y='9' width='6' height='4' rx='1' fill='#FFF'/></svg>";

const char* const recordings = "<svg xmlns='http://www.w3.org/2000/svg' width='23' height='17' viewBox='0 0 23 17'>"
                               "<rect x='1' y='0' width='6' height='10' rx='3' fill='#FFF'/>"
                               "<path d='M0 8a4 4 0 0 0 8 0M4 12v5' fill='none' stroke='#FFF' stroke-width='1.5'/>"
                               "<path d='M11 3h12M11 8.5h12M11 14h12' stroke='#FFF' stroke-width='2'/></svg>";

// Literals join with nothing between them, so the space before the closing quote is what separates
// the two attributes.
const char* const systemMixer = "<svg xmlns='http://www.w3.org/2000/svg' width='22' height='16' viewBox='0 0 22 16'>"
                                "<rect x='1' y='1' width='20' height='14' rx='2' fill='none' stroke='#FFF' "
                                "stroke-width='1.5'/><path d='M7 4v8M15 4v8' stroke='#FFF' stroke-width='1.5'/></svg>";

// The path is split inside a pair of numbers; joined, it reads l3.5-3.5, where the minus sign also
// separates them.
const char* const preferences = "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='25' viewBox='0 0 24 25'>"
                                "<circle cx='12' cy='12.5' r='7' fill='none' stroke='#FFF' stroke-width='3'/>"
                                "<path d='M12 0v5M12 20v5M0 12.5h5M19 12.5h5M3.5 4l3.5 3.5M17 18l3.5 3.5M3.5 21l3.5"
                                "-3.5M17 7l3.5-3.5' stroke='#FFF' stroke-width='3'/></svg>";

// The space after M4 at the end of a piece matters: without it the next piece would turn the
// coordinates 4 and 26 into 426.
const char* const firmware = "<svg xmlns='http://www.w3.org/2000/svg' width='73' height='73' viewBox='0 0 73 73'>"
                             "<rect x='16' y='16' width='41' height='41' rx='4' fill='none' stroke='#FFF' "
                             "stroke-width='5'/><path d='M26 4v12M36.5 4v12M47 4v12M26 57v12M36.5 57v12M47 57v12M4 "
                             "26h12M4 36.5h12M4 47h12M57 26h12M57 36.5h12M57 47h12' stroke='#FFF' stroke-width='5'/>"
                             "</svg>";

// The radius of 7.2 plus half the stroke makes 7.95, just inside the half height of 8, so the ring
// is not cut off.
const char* const about = "<svg xmlns='http://www.w3.org/2000/svg' width='17' height='16' viewBox='0 0 17 16'>"
                          "<circle cx='8.5' cy='8' r='7.2' fill='none' stroke='#FFF' stroke-width='1.5'/>"
                          "<path d='M8.5 7v5' stroke='#FFF' stroke-width='1.8'/><circle cx='8.5' cy='4.5' r='1' "
                          "fill='#FFF'/></svg>";

} // namespace plexo::pictures
