/*
 * Holds four pictures as SVG text compiled into the program and turns each into a JUCE drawable on
 * request. The Create functions at the end pass their text to one shared parser. Nothing is
 * cached, so each call parses again and hands the caller a drawable of its own.
 */
#include "ui/firmware/FirmwareArtwork.h"

namespace plexo::firmwareart {

namespace {

// Text that does not parse stops a debug build at the assertion and gives null in a release build,
// so callers check the result before drawing.
std::unique_ptr<juce::Drawable> FromSvg(const char* svg)
{
    const auto xml = juce::parseXML(juce::String::fromUTF8(svg));
    jassert(xml != nullptr);
    return xml != nullptr ? juce::Drawable::createFromSVG(*xml) : nullptr;
}

// Later shapes paint over earlier ones: the two white contacts must follow the black shell they
// sit on.
constexpr const char* kPlugSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="11" height="35" viewBox="0 0 11 35">
<path d="M5.5 0 L10.5 6 L7 6 L7 12 L4 12 L4 6 L0.5 6 Z" fill="#6DCC4C"/>
<rect x="3" y="15" width="5" height="5" rx="0.5" fill="#000000"/>
<rect x="4" y="16" width="1" height="2" fill="#FFFFFF"/>
<rect x="6" y="16" width="1" height="2" fill="#FFFFFF"/>
<rect x="1" y="20" width="9" height="9" rx="1.5" fill="#000000"/>
<rect x="4" y="29" width="3" height="6" fill="#000000"/>
</svg>)svg";

// The round caps add half the stroke width at each end, so the widest arc, from x 4 to 62, covers
// 1 to 65 of the 66 units.
constexpr const char* kLinkSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="66" height="49" viewBox="0 0 66 49">
<path d="M4 21 A41 41 0 0 1 62 21" fill="none" stroke="#000000" stroke-width="6" stroke-linecap="round"/>
<path d="M14 30 A27 27 0 0 1 52 30" fill="none" stroke="#000000" stroke-width="6" stroke-linecap="round"/>
<path d="M24 39 A13 13 0 0 1 42 39" fill="none" stroke="#000000" stroke-width="6" stroke-linecap="round"/>
<circle cx="33" cy="45" r="4" fill="#000000"/>
</svg>)svg";

// The raw string needs its svg delimiter: the bracket and quote after #band would end a plain one.
// The waves mirror each other about the dot at x 220, as 184 pairs with 256 and 200 with 240.
constexpr const char* kBannerSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="446" height="129" viewBox="0 0 446 129">
<defs><linearGradient id="band" x1="0" y1="0" x2="0" y2="129" gradientUnits="userSpaceOnUse">
<stop offset="0" stop-color="#F4F4F4"/><stop offset="1" stop-color="#C4C4C4"/></linearGradient></defs>
<rect x="0" y="0" width="446" height="129" fill="url(#band)"/>
<rect x="118" y="34" width="44" height="70" rx="9" fill="#2B2B2B"/>
<rect x="126" y="44" width="28" height="18" rx="3" fill="#5394F6"/>
<circle cx="140" cy="84" r="8" fill="#7A7A7A"/>
<rect x="278" y="50" width="58" height="54" rx="9" fill="#2B2B2B"/>
<rect x="288" y="60" width="38" height="12" rx="3" fill="#5394F6"/>
<circle cx="296" cy="88" r="5" fill="#7A7A7A"/>
<circle cx="318" cy="88" r="5" fill="#7A7A7A"/>
<path d="M184 56 A24 24 0 0 1 184 86" fill="none" stroke="#5394F6" stroke-width="5" stroke-linecap="round"/>
<path d="M200 46 A38 38 0 0 1 200 96" fill="none" stroke="#5394F6" stroke-width="5" stroke-linecap="round"/>
<path d="M256 56 A24 24 0 0 0 256 86" fill="none" stroke="#5394F6" stroke-width="5" stroke-linecap="round"/>
<path d="M240 46 A38 38 0 0 0 240 96" fill="none" stroke="#5394F6" stroke-width="5" stroke-linecap="round"/>
<circle cx="220" cy="71" r="6" fill="#10C200"/>
</svg>)svg";

// The top control point lies above the view box at y -2, yet the curve peaks inside it, at 0.25 *
// 4 + 0.5 * -2 + 0.25 * 4 = 1.
constexpr const char* kWarningSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="59" height="52" viewBox="0 0 59 52">
<path d="M25 4 Q29.5 -2 34 4 L57 44 Q60 51 52 51 L7 51 Q-1 51 2 44 Z" fill="#FFB800"/>
<rect x="26.5" y="15" width="6" height="20" rx="3" fill="#000000"/>
<circle cx="29.5" cy="42" r="3.5" fill="#000000"/>
</svg>)svg";

} // namespace

std::unique_ptr<juce::Drawable> CreatePlugPicture() { return FromSvg(kPlugSvg); }
std::unique_ptr<juce::Drawable> CreateWirelessLinkPicture() { return FromSvg(kLinkSvg); }
std::unique_ptr<juce::Drawable> CreateBannerPicture() { return FromSvg(kBannerSvg); }
std::unique_ptr<juce::Drawable> CreateWarningPicture() { return FromSvg(kWarningSvg); }

} // namespace plexo::firmwareart
