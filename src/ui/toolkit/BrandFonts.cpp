/*
 * Builds the brand font for a weight in the current UI language, and looks up UI colours by index.
 * The language code is read at each GetFont call, so a font made earlier keeps its family when the
 * code changes.
 */
#include "ui/toolkit/BrandFonts.h"

#include <cstdint>

juce::String UILanguageCode;

juce::String GetFontFamilyName(int weight, const juce::String& languageCode)
{
    // The weight is part of the family name, as in "TALO Noto Sans Hindi B" for "hi" and 1, so
    // GetFont can keep the style at "Regular".
    juce::String name("TALO Noto Sans ");
    name << (languageCode == "hi" ? "Hindi " : "CJK SC ");
    if (weight == 0)
        name << "R";
    else if (weight == 1)
        name << "B";
    return name;
}

juce::Font GetFont(int weight, float height)
{
    const juce::String language = UILanguageCode;
    return juce::Font(GetFontFamilyName(weight, language), "Regular", height);
}

namespace {

// The table of opaque colours (RGB; the alpha is added on look-up).
constexpr uint32_t colourCount = 52;
constexpr uint32_t argb[colourCount] = {
    0x68CD57, 0x3C3D40, 0x676767, 0x676767, 0x3D3D3D, 0x808080, 0x3F4245, 0xD9D9D9, 0x666666, 0xBFBFBF,
    0x171717, 0x000000, 0x262626, 0x404243, 0xB7B7B7, 0x262626, 0x282828, 0xF9F9F9, 0x282828, 0xC4C4C4,
    0x131313, 0x535353, 0x131313, 0xBCBCBC, 0x404243, 0xFFFFFF, 0x3D8AE4, 0xFF0000, 0x181818, 0xC22C40,
    0x9F9F9F, 0x8C8C8C, 0x404243, 0xACACAC, 0x18A0FB, 0x5B5B5B, 0xAF9763, 0x1E1E1E, 0x595959, 0x707070,
    0xDFDFDF, 0x3C3D40, 0x3F4245, 0xC5D612, 0x3F4245, 0xFFFFFF, 0x3E3E3E, 0xBDFF00, 0x424242, 0x29292A,
    0x3E3E3E, 0x262626,
};

} // namespace

juce::Colour GetUIColour(int index)
{
    // The cast turns a negative index into a huge one, so -1 fails the same test as 52.
    if (static_cast<uint32_t>(index) >= colourCount)
        return juce::Colour(0x00000000u);
    return juce::Colour(0xFF000000u | argb[index]);
}
