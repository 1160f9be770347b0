/*
 * Builds and paints the mixer page's action tiles. A tile's action number indexes two parallel
 * tables, one of SVG pictures and one of title keys. The constructor makes both icons up front,
 * one coloured for the off state and one for the on state, by filling colour names into the SVG
 * text before it becomes a drawable. Painting then only picks between them by the button's toggle
 * state, so a state change needs no new parsing. An action outside the tables gives a tile with no
 * icon rather than a failure.
 */
#include "ui/pads/ActionButton.h"

#include "ui/pads/MixerPadLook.h"
#include "ui/toolkit/BrandFonts.h"

#include <algorithm>

namespace mixer_pad_page {

// The tiles' pictures. LIPS, BUBBLE, BIN, SIGNS, MAIN and MARK stand for colours filled in per state.

const char* const censorSvg = PLEXO_MIXER_SVG(61, 43)
    // lips
    "<path d='M1 27c4-6 8-9 11-9 2 0 3 1 4 2 1-1 2-2 4-2 3 0 7 3 11 9-4 5-9 8-15 8S5 32 1 27z' fill='LIPS'/>"
    "<path d='M3 27h26' stroke='SIGNS' stroke-width='1.5'/>"
    // speech bubble with censored swearing
    "<path d='M30 2h27a4 4 0 0 1 4 4v16a4 4 0 0 1-4 4H41l-6 6v-6h-5a4 4 0 0 1-4-4V6a4 4 0 0 1 4-4z' fill='BUBBLE'/>"
    "<path d='M33 9v10M36 9v10M31.5 12h6M31.5 16h6' stroke='SIGNS' stroke-width='1.6'/>"
    "<circle cx='44' cy='14' r='4' fill='none' stroke='SIGNS' stroke-width='1.6'/>"
    "<path d='M46 14v2.5' stroke='SIGNS' stroke-width='1.6'/>"
    "<path d='M53 8v8' stroke='SIGNS' stroke-width='2.2' stroke-linecap='round'/>"
    "<circle cx='53' cy='20' r='1.3' fill='SIGNS'/></svg>";

const char* const trashTalkSvg = PLEXO_MIXER_SVG(63, 39)
    // bin
    "<path d='M2 12h22' stroke='BIN' stroke-width='2.5' stroke-linecap='round'/>"
    "<path d='M9 12V9h8v3' fill='none' stroke='BIN' stroke-width='2'/>"
    "<path d='M4 15h18l-2 23H6z' fill='BIN'/>"
    "<path d='M10 19v15M16 19v15' stroke='SIGNS' stroke-width='1.6'/>"
    // speech bubble with an exclamation mark
    "<path d='M33 1h26a4 4 0 0 1 4 4v17a4 4 0 0 1-4 4H44l-7 6v-6h-4a4 4 0 0 1-4-4V5a4 4 0 0 1 4-4z' fill='BUBBLE'/>"
    "<path d='M46 6v10' stroke='SIGNS' stroke-width='3' stroke-linecap='round'/>"
    "<circle cx='46' cy='21' r='1.8' fill='SIGNS'/></svg>";

const char* const backChannelSvg = PLEXO_MIXER_SVG(60, 40)
    // a headset with its microphone
    "<path d='M6 24v-6a16 16 0 0 1 32 0v6' fill='none' stroke='MAIN' stroke-width='3'/>"
    "<rect x='2' y='21' width='9' height='14' rx='3' fill='MAIN'/>"
    "<rect x='33' y='21' width='9' height='14' rx='3' fill='MAIN'/>"
    "<path d='M37 35c0 3-4 4-12 4' fill='none' stroke='MAIN' stroke-width='2'/>"
    "<circle cx='23' cy='39' r='1' fill='MAIN'/>"
    // a small private bubble
    "<path d='M47 2h10a3 3 0 0 1 3 3v7a3 3 0 0 1-3 3h-5l-4 4v-4h-1a3 3 0 0 1-3-3V5a3 3 0 0 1 3-3z' fill='MARK'/>"
    "</svg>";

// All bars are centred on y = 15, for example 5 + 20 / 2 and 9 + 12 / 2, so a bar that changes
// height needs its y moved by half as much the other way.
const char* const fadeSvg = PLEXO_MIXER_SVG(60, 30)
    "<rect x='0' y='0' width='5' height='30' rx='1.5' fill='MAIN'/>"
    "<rect x='8' y='5' width='5' height='20' rx='1.5' fill='MAIN'/>"
    "<rect x='16' y='9' width='5' height='12' rx='1.5' fill='MAIN'/>"
    "<rect x='24' y='12' width='5' height='6' rx='1.5' fill='MARK'/>"
    "<rect x='31' y='12' width='5' height='6' rx='1.5' fill='MARK'/>"
    "<rect x='39' y='9' width='5' height='12' rx='1.5' fill='MAIN'/>"
    "<rect x='47' y='5' width='5' height='20' rx='1.5' fill='MAIN'/>"
    "<rect x='55' y='0' width='5' height='30' rx='1.5' fill='MAIN'/></svg>";

// The four bars share the baseline y = 38: 2 + 36, 24 + 14, 27 + 11 and 25 + 13. A new height
// therefore needs a new y as well.
const char* const duckingSvg = PLEXO_MIXER_SVG(56, 38)
    // the host's level stays up, the others go down
    "<rect x='0' y='2' width='9' height='36' rx='2' fill='MAIN'/>"
    "<rect x='15' y='24' width='9' height='14' rx='2' fill='MAIN'/>"
    "<rect x='29' y='27' width='9' height='11' rx='2' fill='MAIN'/>"
    "<rect x='43' y='25' width='9' height='13' rx='2' fill='MAIN'/>"
    "<path d='M33 2v13' stroke='MARK' stroke-width='3' stroke-linecap='round'/>"
    "<path d='M27 11l6 7 6-7' fill='none' stroke='MARK' stroke-width='3' stroke-linecap='round' "
    "stroke-linejoin='round'/></svg>";

/** Eight bars shrinking towards the middle and growing again. */
struct TilePicture
{
    const char* svg;
    /** Colour names and their values: off tile, on tile. */
    const char* names[3];
    // The three arrays run in parallel: off[i] and on[i] are the two values for names[i].
    const char* off[3];
    const char* on[3];
};

// Gives null for an action out of range, which callers must check. The table is a function-local
// static, so the returned pointer stays valid for the rest of the program.
const TilePicture* PictureOf(int action)
{
    // The row number is the action number, so the rows must keep the same order as the keys in
    // TitleKey; otherwise a tile would show one action's picture over another's name.
    static const TilePicture pictures[] = {
        { censorSvg, { "LIPS", "BUBBLE", "SIGNS" }, { "#FFFFFF", "#FFFFFF", "#353535" },
          { "#930000", "#BB4F00", "#FFFFFF" } },
        { trashTalkSvg, { "BIN", "BUBBLE", "SIGNS" }, { "#FFFFFF", "#FFFFFF", "#353535" },
          { "#696969", "#F8C032", "#FFFFFF" } },
        { backChannelSvg, { "MAIN", "MARK", "" }, { "#FFFFFF", "#FFFFFF", "" }, { "#555555", "#45CCEA", "" } },
        { fadeSvg, { "MAIN", "MARK", "" }, { "#FFFFFF", "#FFFFFF", "" }, { "#555555", "#45CCEA", "" } },
        { duckingSvg, { "MAIN", "MARK", "" }, { "#FFFFFF", "#FFFFFF", "" }, { "#555555", "#F8C032", "" } },
    };
    return action >= 0 && action < actionCount ? &pictures[action] : nullptr;
}

std::unique_ptr<juce::Drawable> MakeTileIcon(int action, bool on)
{
    const auto* picture = PictureOf(action);
    if (picture == nullptr)
        return nullptr;
    // Works on a copy of the text, so the shared literal keeps its colour names for the next tile
    // and the other state.
    juce::String svg(picture->svg);
    // Replacement is plain, case-sensitive text substitution over the whole SVG, so a colour name
    // must not occur anywhere else in it, nor inside another name. For action 3 when on, MAIN
    // becomes #555555 and MARK becomes #45CCEA; the third slot has no name and is passed over.
    for (int i = 0; i < 3; ++i)
        if (*picture->names[i] != 0)
            svg = svg.replace(picture->names[i], on ? picture->on[i] : picture->off[i]);
    return MakeDrawable(svg);
}

const char* TitleKey(int action)
{
    // These are translation keys, not display text; the constructor passes the chosen one through
    // TRANS once, so the title keeps the language that was active when the tile was made.
    static const char* const keys[] = { "CENSOR", "TRASH_TALK", "BACK_CHANNEL", "FADE_IN_OUT", "DUCKING" };
    return action >= 0 && action < actionCount ? keys[action] : "";
}

} // namespace mixer_pad_page

namespace xp = mixer_pad_page;

// ActionButton ----------------------------------------------------------------------------------------------------

ActionButton::ActionButton(int theAction)
    : plexo::Keyless<juce::Button>(juce::String()), action(theAction), offIcon(xp::MakeTileIcon(theAction, false)),
      onIcon(xp::MakeTileIcon(theAction, true)), title(TRANS(xp::TitleKey(theAction)))
{
}

// The highlighted and pressed flags are ignored, so hovering over or holding a tile does not alter
// its look.
void ActionButton::paintButton(juce::Graphics& g, bool, bool)
{
    const int W = getWidth(), H = getHeight();
    const bool on = getToggleState();
    // The gradient runs from the top edge to y = H, so it always spans the full tile whatever its
    // height.
    g.setGradientFill(juce::ColourGradient(juce::Colour(on ? 0xffddddddu : 0xff2d2d2du), 0.0f, 0.0f,
                                           juce::Colour(on ? 0xffffffffu : 0xff424242u), 0.0f, float(H), false));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 4.0f);

    g.setColour(juce::Colour(on ? 0xff555555u : 0xffffffffu));
    g.setFont(GetFont(0, 14.0f));
    // The title takes the bottom 29 pixels, or the whole tile if that is shorter. At H = 100 it
    // covers 71 to 100; at H = 20 it covers 0 to 20.
    g.drawText(title, 0, H - std::min(H, 29), W, std::min(H, 29), juce::Justification::centred, true);

    // The icon gets what is left above the title, less 5 pixels at the top: at H = 100 it has y =
    // 5 and height 66. Below H = 34 the height is held at 0 instead of turning negative. A missing
    // icon leaves just the background and title.
    if (auto* icon = on ? onIcon.get() : offIcon.get())
        icon->drawWithin(g, juce::Rectangle<int>(0, 5, W, std::max(H - 29 - 5, 0)).toFloat(),
                         juce::RectanglePlacement::centred, 1.0f);
}
