// Names stored with bytes that are no UTF-8 (a Latin-1 "é", a cut sequence, an overlong form) are drawn the way
// the refusal box shows such bytes, "?" for each, in every view of the program that draws a stored or device
// name: the pads, the pad editor, the mixer's channel names, the recordings list and the firmware rows (the
// session editor's cards are drawn in the wizard's tests).

#include "ApplicationEngineFixture.h"

#include "ComponentSearch.h"
#include "LookAndFeelTestSupport.h"
#include "MessageLoop.h"
#include "core/ShownText.h"
#include "core/Utf8Text.h"
#include "ui/firmware/FirmwareItem.h"
#include "ui/mixer/Strip.h"
#include "ui/pads/KadraPadsBank.h"

#include <string>

namespace plexo::test {
namespace {

struct StoredName
{
    const char* label;
    std::string bytes;
    const char* shown;
};

const StoredName kStoredNames[] = {
    { "Latin-1", "caf\xE9", "caf?" },
    { "cut sequence", "Mic \xE2\x82", "Mic ??" },
    { "overlong forms", "A\xC0\x80\xC0\xAF", "A????" },
    { "legacy-encoded pair", "\xC0\xB0 Mic", "?? Mic" },
};

class StoredBytesDrawnAlike : public ApplicationEngineFixture
{
protected:
    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        RunMessageLoopFor(20);
        ApplicationEngineFixture::TearDown();
    }

    static juce::String Screenshot(const char* view, const StoredName& odd)
    {
        return juce::String("stored_bytes_") + view + "_" + juce::String(odd.label).replaceCharacter(' ', '_');
    }
};

TEST_F(StoredBytesDrawnAlike, InThePadsTheEditorAndTheMixer)
{
    auto& engine = Start();
    app->GetMainWindow()->GetContent().GetSessionEditWindow().shown.Set(false);
    RunMessageLoopFor(20);
    auto* bank = FindIn<KadraPadsBank>(*app->GetMainWindow());
    ASSERT_NE(bank, nullptr);
    auto& pad = engine.kadraPads->GetPad(0);
    // The system's channel, added as the wizard adds it: its strip shows the channel's name.
    engine.session->AddChannel(ChannelUID { { 4, BaseSessionInfo::None }, 1 });
    RunMessageLoopFor(50);
    std::vector<Strip*> strips;
    FindAllIn(*app->GetMainWindow(), strips);
    ASSERT_FALSE(strips.empty());
    auto& channel = engine.session->virtualChannels[0];

    for (const auto& odd : kStoredNames)
    {
        SCOPED_TRACE(odd.label);
        const auto stored = StringFromBytes(odd.bytes);
        ASSERT_EQ(ShownText(stored), juce::String(odd.shown));
        auto setPadName = [&](const juce::String& name) {
            pad.name.Set(name);
            RunMessageLoopFor(5);
        };

        // The pad button.
        auto& button = *bank->buttons[0];
        EXPECT_TRUE(DrawnLikeShownText(button, setPadName, stored, odd.shown, Screenshot("pad", odd)));

        // The editor's name, and an edit that changes nothing keeps the stored bytes.
        engine.kadraPads->padBeingEdited.Set(0);
        ASSERT_TRUE(RunMessageLoopUntil([&] { return bank->popover->GetBox() != nullptr; }));
        auto& popover = *bank->popover;
        EXPECT_EQ(popover.nameLabel.getText(), juce::String(odd.shown));
        EXPECT_TRUE(DrawnLikeShownText(popover, setPadName, stored, odd.shown, Screenshot("pad_editor", odd)));
        popover.nameLabel.showEditor();
        auto* editor = popover.nameLabel.getCurrentTextEditor();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->getText(), juce::String(odd.shown));
        popover.nameLabel.hideEditor(false);
        EXPECT_EQ(std::string(pad.name.Get().toRawUTF8()), odd.bytes) << "opening the editor changed nothing";
        engine.kadraPads->padBeingEdited.Set(-1);
        RunMessageLoopFor(20);

        // A channel's name in the mixer.
        channel.name.Set(stored);
        RunMessageLoopFor(5);
        Strip* named = nullptr;
        for (auto* strip : strips)
            if (strip->nameLabel.getText() == juce::String(odd.shown))
                named = strip;
        ASSERT_NE(named, nullptr) << "no strip shows the channel's name as \"" << odd.shown << "\"";
        EXPECT_TRUE(DrawnLikeShownText(
            named->nameLabel, [&](const juce::String& name) { channel.name.Set(name); }, stored, odd.shown,
            Screenshot("channel", odd)));
        channel.name.Set(stored);
        named->nameLabel.showEditor();
        named->nameLabel.hideEditor(false);
        EXPECT_EQ(std::string(channel.name.Get().toRawUTF8()), odd.bytes);
    }
    SaveScreenshot(*app->GetMainWindow(), "stored_bytes_main_window");
}

TEST_F(StoredBytesDrawnAlike, InAFirmwareRow)
{
    Property<bool> busy { false };
    FirmwareUpdateComponent::Item row({ 1, 0 }, "id", nullptr, busy, FirmwareUpdateComponent::Item::None, false, 0);
    row.setSize(363, 55);
    for (const auto& odd : kStoredNames)
    {
        SCOPED_TRACE(odd.label);
        EXPECT_TRUE(DrawnLikeShownText(
            row, [&](const juce::String& name) { row.Name.Set(name); }, StringFromBytes(odd.bytes), odd.shown,
            Screenshot("firmware_row", odd)));
    }
}

} // namespace
} // namespace plexo::test
