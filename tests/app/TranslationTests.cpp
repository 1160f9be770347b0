// The embedded translation table.

#include "Fixtures.h"
#include "app/Translations.h"

#include <gtest/gtest.h>

namespace {

// Checks the embedded translation table both as parsed mappings and as raw text. The fixture
// installs the table before each test and removes it afterwards, because JUCE keeps the current
// mappings for the whole process. Lookups go through juce::translate, so they see what the
// interface would see, while the format test reads the text before any parsing.
class Translation : public ::testing::Test
{
protected:
    void SetUp() override { plexo::InstallTranslationTable(); }
    void TearDown() override { plexo::RemoveTranslationTable(); }
};

TEST_F(Translation, HoldsTheKeysInTableOrder)
{
    juce::StringArray expected;
    expected.addLines(plexo::test::Fixture("translation-keys.txt").loadFileAsString());
    expected.removeEmptyStrings();
    // Stops a missing or shortened fixture file, which would load as too few lines, from being
    // taken for the expected list.
    ASSERT_EQ(expected.size(), 252);
    const auto* mapping = juce::LocalisedStrings::getCurrentMappings();
    ASSERT_NE(mapping, nullptr);
    // StringArray equality compares position by position, so this holds the order as well as the
    // set of keys.
    EXPECT_EQ(mapping->getMappings().getAllKeys(), expected);
    EXPECT_EQ(mapping->getLanguageName(), "American");
    EXPECT_EQ(mapping->getCountryCodes(), juce::StringArray{"AM"});
}

TEST_F(Translation, LooksUpTextsAndReadsTheProductWord)
{
    struct Case
    {
        const char* key;
        const char* text;
    };
    const Case cases[] = {
        {"session_edit_wellcome_heading", "Welcome to"},
        {"QUIT_ZENTA", "Quit Plexo"},
        {"OK", "OK"},
        {"-6_DB_PAD", "Pad"},
        {"HF_BOOST", "HF Boost"},
        {"DELETE", "Delete"},
        {"READY_TO_USE", "You're ready to use TALO Plexo"},
        {"QUIT_PROMPT_TITLE", "Plexo can be minimized to the system tray."},
        {"FW_UPDATE_AVAILABLE_MESSAGE", "An update is available for this device.Would you like to update the device now?"},
        {"LOUDNESS(LUFS)", "Loudness(LUFs)"},
        {"DRAG_&_DROP", "Drag & Drop"},
        {"UI_SCALING_X1.5", "x1.5"},
        {"SOUNDS", "Sounds"},
        {"TOOLTIP_VIRTUAL_DEVICES", "Output devices for applications"},
        {"TOOLTIP_MIXER_VIEW", "Mixer view"},
        {"TOOLTIP_RECORDINGS_VIEW", "Recordings view"},
        {"zenta", "zenta"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(juce::translate(c.key), juce::String::fromUTF8(c.text)) << c.key;
}

TEST_F(Translation, KeepsLowerCaseZentaAndBreaksLines)
{
    // No text holds the product name in lower case; the rewrite is case-sensitive.
    for (const auto& text : juce::LocalisedStrings::getCurrentMappings()->getMappings().getAllValues())
        EXPECT_FALSE(text.contains("ZENTA")) << text;
    // This key has UPDATES where the one in the lookup table has UPDATE. Its text carries a
    // backslash and an n, which must come out of the lookup as a real line break.
    EXPECT_EQ(juce::translate("FW_UPDATES_AVAILABLE_MESSAGE"),
              "An update is available for this device.\nWould you like to update the device now?");
}

TEST_F(Translation, TheEmbeddedTextKeepsItsFormat)
{
    const auto text = plexo::GetEmbeddedTranslationText();
    EXPECT_TRUE(text.startsWith("language:  American\r\ncountries: AM\r\n\r\n\"-6_DB_PAD\" = \"Pad\";\r\n"));
    // The text ends without a final line break, although its lines are separated by CR LF.
    EXPECT_FALSE(text.endsWithChar('\n'));
    EXPECT_TRUE(text.contains("\"HF_BOOST\"=\"HF Boost\";"));
    EXPECT_TRUE(text.contains("\"DELETE\" = \"Delete\"\r\n"));
    EXPECT_TRUE(text.contains("\"CLOSE\" = \"Close\";\r\n\r\n\"FW_UPDATE_CRITICAL\""));
    EXPECT_TRUE(text.contains("\"FW_UPDATES_AVAILABLE_MESSAGE\" = \"An update is available for this device.\\nWould"));
    const auto lines = juce::StringArray::fromLines(text);
    // These keys each stand on two rows of the text. The rows are counted here because the parsed
    // map holds a key only once. The closing quote in the prefix keeps out longer keys that begin
    // with the same word.
    for (auto key : {"SOUNDS", "COMPRESSOR", "NOISE_GATE", "BASSOLO", "EXCITER", "ACTIVE"})
    {
        int rows = 0;
        for (const auto& line : lines)
            rows += line.startsWith("\"" + juce::String(key) + "\" = ") ? 1 : 0;
        EXPECT_EQ(rows, 2) << key;
    }
}

TEST(TranslationRestart, ARestartGivesTheSameMapAndRemovalLeavesKeys)
{
    plexo::InstallTranslationTable();
    // A copy, not a reference, so it can still be compared after the mappings it came from are
    // removed.
    const auto first = juce::LocalisedStrings::getCurrentMappings()->getMappings();
    plexo::RemoveTranslationTable();
    // With no mappings installed, translate returns its argument unchanged.
    EXPECT_EQ(juce::translate("QUIT_ZENTA"), "QUIT_ZENTA");
    plexo::InstallTranslationTable();
    EXPECT_EQ(juce::LocalisedStrings::getCurrentMappings()->getMappings(), first);
    plexo::RemoveTranslationTable();
}

} // namespace
