// The main menu opened from the top bar of a real main component.

#include "MainComponentRig.h"
#include "support/Screenshot.h"

namespace {

using plexo::test::RunMessageLoopUntil;

class MainMenu : public plexo::test::MainComponentRig
{
protected:
    MainMenuButton& button() { return *main->top->menuButton; }
    MainMenuPopover& popover() { return button().popover; }

    // Opens the menu and returns its box. The result is null both when no box came in time and
    // when more than one is up, so a caller's null check covers the two cases.
    juce::CallOutBox* OpenOne()
    {
        button().OpenMenu();
        RunMessageLoopUntil([] { return !CallOutBoxes().empty(); });
        auto boxes = CallOutBoxes();
        return boxes.size() == 1 ? boxes.front() : nullptr;
    }
};

TEST_F(MainMenu, RowsSizeAndLook)
{
    ASSERT_EQ(popover().items.size(), 4u);
    const MainMenuOption order[] = { CHANNEL_ASSIGNMENT, PREFERENCES, AVAILABLE_FIRMWARE, ABOUT };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(popover().items[i]->option, order[i]);
        // Four rows of 40 px stack without gaps to the popover's 160 px; the third, for example,
        // starts at y 80.
        EXPECT_EQ(popover().items[i]->getBounds(), juce::Rectangle<int>(0, 40 * (int) i, 298, 40));
    }
    EXPECT_EQ(popover().getWidth(), 298);
    EXPECT_EQ(popover().getHeight(), 160);
    // In JUCE's flags 4 is connected on top and 8 connected at the bottom, so the first and last
    // rows are marked at the popover's outer edges.
    EXPECT_EQ(popover().items[0]->getConnectedEdgeFlags(), 4);
    EXPECT_EQ(popover().items[3]->getConnectedEdgeFlags(), 8);
    EXPECT_EQ(popover().items[0]->text, "Channel Assignment");
    EXPECT_EQ(popover().items[2]->text, "Available Firmware");
    EXPECT_EQ(MainMenuPopover::Item(OPEN_SYSTEM_MIXER).text, "Open System Mixer");
    EXPECT_EQ(MainMenuPopover::Item(static_cast<MainMenuOption>(9)).text, "");

    // Row 4 is not looked up: a table that translates everything leaves it alone.
    juce::LocalisedStrings::setCurrentMappings(
        new juce::LocalisedStrings("language: Test\n\"Available Firmware\" = \"Verfuegbar\"\n", false));
    EXPECT_EQ(MainMenuPopover::Item(AVAILABLE_FIRMWARE).text, "Available Firmware");
    // Puts the application's table back in place of the test's before going on.
    plexo::InstallTranslationTable();

    // The text starts 49 px in: dark pixels on the light highlighted row appear from there on.
    auto& row = *popover().items[1];
    // The image starts out transparent, which reads as brightness 0. The scan below therefore
    // depends on the row painting its whole background light.
    juce::Image image(juce::Image::ARGB, 298, 40, true);
    juce::Graphics g(image);
    row.paintButton(g, true, false);
    int firstDark = -1;
    // Goes column by column, so the first hit is the leftmost dark pixel from x 31 on; anything
    // further left is not looked at. If nothing dark is found, firstDark stays -1 and fails the
    // lower bound.
    for (int x = 31; x < 200 && firstDark < 0; ++x)
        for (int y = 0; y < 40; ++y)
            if (image.getPixelAt(x, y).getBrightness() < 0.3f)
            {
                firstDark = x;
                break;
            }
    EXPECT_GE(firstDark, 49);
    EXPECT_LE(firstDark, 52);
}

TEST_F(MainMenu, ChoosingARowClosesReleasesThenEmits)
{
    auto* box = OpenOne();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getComponentID(), "NoOutlinePopover");
    EXPECT_TRUE(box->isAlwaysOnTop());
    plexo::test::SaveScreenshot(*box, "mainmenu-open");

    // A second open leaves one box.
    juce::Component::SafePointer<juce::CallOutBox> first(box);
    button().OpenMenu();
    // The SafePointer turns null when the first box is deleted, which proves that the box left
    // over is the new one.
    ASSERT_TRUE(RunMessageLoopUntil([&] { return first == nullptr && CallOutBoxes().size() == 1; }));

    HoldPadKey();
    ASSERT_FALSE(model.Released(0));
    juce::Component::SafePointer<juce::CallOutBox> open(CallOutBoxes().front());
    std::vector<std::string> seen;
    sigslot::scoped_connection spy = main->mainMenu.connect([&](MainMenuOption option) {
        // The slot notes the state at the moment of the emission. A box that has ended its modal
        // state counts as closed even if JUCE has not deleted it yet.
        seen.push_back(open == nullptr || !open->isCurrentlyModal() ? "closed" : "open");
        seen.push_back(model.Released(0) ? "released" : "held");
        seen.push_back(std::to_string((int) option));
    });
    popover().items[2]->triggerClick();
    // triggerClick() posts the click, so nothing has been recorded until the message loop runs.
    ASSERT_TRUE(RunMessageLoopUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, (std::vector<std::string> { "closed", "released", "4" }));
    ASSERT_TRUE(RunMessageLoopUntil([] { return CallOutBoxes().empty(); }));
    CloseModals();
}

TEST_F(MainMenu, ButtonIsHalfOpaqueWhileDisabled)
{
    button().setEnabled(false);
    // JUCE keeps the alpha in 8 bits, so 0.5 comes back only approximately, while full opacity is
    // exactly 1.
    EXPECT_NEAR(button().getAlpha(), 0.5f, 0.01f);
    button().setEnabled(true);
    EXPECT_EQ(button().getAlpha(), 1.0f);
}

} // namespace
