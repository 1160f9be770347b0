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

void InstallTranslationTable()
{
    juce::LocalisedStrings::setCurrentMappings(new juce::LocalisedStrings(GetEmbeddedTranslationText(), true));

    // Rewrite a copy of the pairs, then write them back, so keys keep their order.
    auto* current = juce::LocalisedStrings::getCurrentMappings();
    juce::StringPairArray pairs(current->getMappings());
    const auto keys = pairs.getAllKeys();
    for (const auto& key : keys)
        pairs.set(key, WithOwnProductName(pairs[key]));
    // The mapping is our own non-const heap object; JUCE only hands out a const view of its pairs.
    auto& installed = const_cast<juce::StringPairArray&>(current->getMappings());
    for (const auto& key : keys)
        installed.set(key, pairs[key]);
}

void RemoveTranslationTable()
{
    juce::LocalisedStrings::setCurrentMappings(nullptr);
}

} // namespace plexo
