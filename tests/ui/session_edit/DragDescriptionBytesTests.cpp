// A dragged card's texts come back as the bytes they were: names, version texts and serial numbers from devices
// and stored sessions may hold bytes that are no UTF-8, and "#" and "%" inside them, and the description is cut
// and unescaped by bytes, in work that grows with its length.

#include "OddNames.h"
#include "WizardRig.h"

#include "core/ShownText.h"
#include "core/Utf8Text.h"
#include "ui/session_edit/DragDescription.h"

#include <cstring>
#include <functional>
#include <string>

namespace plexo::test {
namespace {

using T = BaseSessionInfo::Type;

std::string RawBytes(const juce::String& text)
{
    return text.toRawUTF8();
}

/** Names no UTF-8 reader would keep, and separators and escapes inside names. */
struct DraggedName
{
    const char* label;
    std::string bytes;
};

const DraggedName kDraggedNames[] = {
    { "Latin-1 byte before plain text", "Caf\xE9 Mic" },
    { "Latin-1 byte at the end", "Caf\xE9" },
    { "cut three-byte sequence", "SN\xE2\x82" },
    { "cut sequence before a separator", "A\xE2\x82#B" },
    { "overlong NUL forms", "x" + RepeatBytes("\xC0\x80", 40) },
    { "overlong slashes", RepeatBytes("\xC0\xAF", 40) },
    { "repeated legacy-encoded pair", RepeatBytes("\xC0\xB0", 16) },
    { "encoded surrogate", "s\xED\xA0\x80" },
    { "lead byte swallowing an escape", "\xE9%23" },
    { "lead byte swallowing a separator", "\xF0##\xE9#" },
    { "escapes and separators", "50%#%25#%%23" },
    { "a lone percent at the end", "100%" },
    { "plain", "Host Mic" },
    { "empty", "" },
};

using DragDescriptionsKeepBytes = WizardRig;

TEST_F(DragDescriptionsKeepBytes, DeviceAndVirtualCardsComeBackByteForByte)
{
    for (const auto& odd : kDraggedNames)
    {
        SCOPED_TRACE(odd.label);
        const auto text = StringFromBytes(odd.bytes);
        ASSERT_EQ(RawBytes(text), odd.bytes);

        const auto escaped = EscapeDescriptionField(text);
        EXPECT_EQ(std::strchr(escaped.toRawUTF8(), '#'), nullptr) << "no separator left inside a field";
        EXPECT_EQ(RawBytes(UnescapeDescriptionField(escaped)), odd.bytes);

        // A device card in a row, every text field odd: the card rebuilt from its description.
        auto card = Card(CUID(7, T::ViskoLite2, 1), 28, text, text, text);
        card->setComponentID("channelAudioUID#3#");
        const auto description = card->GetDragDescription();
        EXPECT_EQ(ChannelCards::SourcePositionOf(description), 3);
        const auto rebuilt = ChannelCards::CreateAudioDeviceFromDescription(description, rig.Devices(),
                                                                            *firmwareUpdater, *watcher, *session);
        ASSERT_NE(rebuilt, nullptr);
        EXPECT_EQ(rebuilt->uid, CUID(7, T::ViskoLite2, 1));
        EXPECT_EQ(rebuilt->typeCode, 28);
        EXPECT_EQ(RawBytes(rebuilt->name), odd.bytes);
        EXPECT_EQ(RawBytes(rebuilt->versionLineText), odd.bytes);
        EXPECT_EQ(rebuilt->versionLine.getText(), ShownText(odd.bytes));
        EXPECT_EQ(RawBytes(rebuilt->serialNumber), odd.bytes);

        // The same card in the list, and a virtual card named so.
        card->setComponentID("availableAudioUID#");
        const auto listed = ChannelCards::CreateAudioDeviceFromDescription(card->GetDragDescription(), rig.Devices(),
                                                                           *firmwareUpdater, *watcher, *session);
        EXPECT_EQ(RawBytes(listed->serialNumber), odd.bytes);
        VirtualDevice named({ 5, 0 }, 1, text);
        named.setComponentID("channelVirtualUID#4#");
        const auto virtualCard = ChannelCards::CreateVirtualDeviceFromDescription(named.GetDragDescription());
        EXPECT_EQ(virtualCard->uid.commsUID, 5);
        EXPECT_EQ(RawBytes(virtualCard->nameText), odd.bytes);
        EXPECT_EQ(virtualCard->nameLabel.getText(), ShownText(odd.bytes));
    }
}

TEST_F(DragDescriptionsKeepBytes, FieldsAreCutAtEverySeparatorByte)
{
    const auto fields = SplitDescription(StringFromBytes("a\xE9##b\xE2\x82#\xC0\x80#"));
    ASSERT_EQ(fields.size(), 5u);
    EXPECT_EQ(RawBytes(fields[0]), "a\xE9");
    EXPECT_EQ(RawBytes(fields[1]), "");
    EXPECT_EQ(RawBytes(fields[2]), "b\xE2\x82");
    EXPECT_EQ(RawBytes(fields[3]), "\xC0\x80");
    EXPECT_EQ(RawBytes(fields[4]), "");
}

// Work that grows faster than the field would not end within the test's time: 4 MB of escapes and bytes that
// are no UTF-8 take a pass each way.
TEST_F(DragDescriptionsKeepBytes, ALongFieldTakesOnePass)
{
    const auto bytes = RepeatBytes("Caf\xE9#%\xC0\x80", 1 << 19);
    const auto escaped = EscapeDescriptionField(StringFromBytes(bytes));
    EXPECT_EQ(RawBytes(UnescapeDescriptionField(escaped)), bytes);
    const auto fields = SplitDescription(StringFromBytes(bytes));
    EXPECT_EQ(fields.size(), (1u << 19) + 1);
}

// The cards draw a device's name, version text and serial-bearing texts as the refusal box shows such bytes.
using StoredBytesDrawnAlikeOnCards = WizardRig;

TEST_F(StoredBytesDrawnAlikeOnCards, DeviceAndVirtualCards)
{
    struct Case
    {
        const char* label;
        std::string bytes;
        const char* shown;
    };
    const Case cases[] = {
        { "Latin-1", "Caf\xE9 Mic", "Caf? Mic" },
        { "cut sequence", "Mic \xE2\x82", "Mic ??" },
        { "legacy-encoded pair", "\xC0\xB0 Mic", "?? Mic" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const auto stored = StringFromBytes(c.bytes);
        const juce::String shown(c.shown), without = shown.removeCharacters("?");
        const auto device = [&](const juce::String& name) {
            auto card = Card(CUID(7, T::ViskoLite2, 1), 28, name, name, name);
            return Paint(*card);
        };
        const auto other = [&](const juce::String& name) {
            auto card = Card(CUID(1, T::None, 1), 0xFFFF, name, "", "");
            return Paint(*card);
        };
        const auto virtualCard = [&](const juce::String& name) {
            VirtualDevice card({ 5, 0 }, 1, name);
            card.setSize(98, 98);
            return Paint(card);
        };
        for (const auto& draw : { std::function<juce::Image(const juce::String&)>(device),
                                  std::function<juce::Image(const juce::String&)>(other),
                                  std::function<juce::Image(const juce::String&)>(virtualCard) })
        {
            const auto asStored = draw(stored);
            EXPECT_TRUE(SamePixels(asStored, draw(shown)));
            EXPECT_FALSE(SamePixels(asStored, draw(without)));
        }
        SaveScreenshot(device(stored), juce::String("stored_bytes_card_") + juce::String(c.label).replaceCharacter(' ', '_'));
    }
}

} // namespace
} // namespace plexo::test
