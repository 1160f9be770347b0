#include "app/Translations.h"

namespace plexo {

extern const char englishTranslations[];
extern const std::size_t englishTranslationsSize;

namespace {
constexpr const char* laterProductName = "ZENTA";
constexpr const char* productWord = "Plexo";
} // namespace

juce::String GetEmbeddedTranslationText()
{
    return juce::String::fromUTF8(englishTranslations, static_cast<int>(englishTranslationsSize));
}

juce::String WithOwnProductName(const juce::String& text)
{
    return text.replace(laterProductName, productWord, false);
}

namespace {

/** The table's text with the product name rewritten in every translated text, keys left as they are. A pair
    line is `"key" = "text"`; the key ends at its first quote that no backslash escapes. */
juce::String WithOwnProductNameInTexts(const juce::String& table)
{
    juce::StringArray lines;
    lines.addLines(table);
    for (auto& line : lines)
    {
        const int open = line.indexOfChar('"');
        if (open < 0 || line.substring(0, open).trim().isNotEmpty())
            continue;
        int close = open + 1;
        for (juce::juce_wchar previous = 0; close < line.length(); ++close)
        {
            const auto c = line[close];
            if (c == '"' && previous != '\\')
                break;
            previous = c;
        }
        line = line.substring(0, close) + WithOwnProductName(line.substring(close));
    }
    return lines.joinIntoString("\n");
}

} // namespace

void InstallTranslationTable()
{
    juce::LocalisedStrings::setCurrentMappings(
        new juce::LocalisedStrings(WithOwnProductNameInTexts(GetEmbeddedTranslationText()), true));
}

void RemoveTranslationTable()
{
    juce::LocalisedStrings::setCurrentMappings(nullptr);
}

} // namespace plexo
