// The transport row: skips in output samples, marker buttons, the play/pause button and the disabled row.

#include "ui/recordings/TransportPanel.h"

#include "PlaybackRig.h"
#include "Screenshot.h"

#include <gtest/gtest.h>


// Operates a TransportPanel on the rig's player and checks where the player ends up. A test loads
// a recording through the player's path, then skips or clicks, and reads back position, play
// request or button state. Positions and lengths count samples at 48000 a second, whatever the
// file's own rate. The marker properties are set directly, without markers in a recording.
class TransportPanelTest : public plexo::test::PlaybackRig
{
protected:
    TransportPanelTest()
    {
        panel = std::make_unique<TransportPanel>(player, *library, nextMarker, previousMarker);
        panel->setSize(400, 45);
    }
    // The panel goes first, while the player, library and marker properties it was built on still
    // exist.
    ~TransportPanelTest() override { panel.reset(); }

    // Setting the path makes the player open the file. A length of 0 fails the assertion, which
    // leaves this helper but not the calling test.
    void Load(const juce::String& path)
    {
        player.path.Set(path);
        ASSERT_GT(player.GetLength(), 0u);
    }
    // triggerClick only posts the click, so the message loop has to run briefly before its effect
    // can be checked.
    void Click(juce::Button& b) { b.triggerClick(); juce::MessageManager::getInstance()->runDispatchLoopUntil(1); }

    std::unique_ptr<TransportPanel> panel;
};

TEST_F(TransportPanelTest, SkipsClampToTheRecording)
{
    Load(Recording("minute", 60.0));
    const auto L = player.GetLength();
    // 5 s in is less than the 15 s step back, so the skip must stop at 0 and not wrap below it.
    // Likewise, 10 s before the end is less than the 30 s step forward.
    player.SetPosition(5 * 48000);
    panel->SkipBack();
    EXPECT_EQ(player.position.load(), 0u);
    player.SetPosition(L - 10 * 48000);
    panel->SkipForward();
    EXPECT_EQ(player.position.load(), L);
}

TEST_F(TransportPanelTest, StepsAreInOutputSamplesWhateverTheFileRate)
{
    for (double rate : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE(rate);
        Load(Recording("steps" + juce::String(int(rate)), 120.0, rate));
        // At 44100 the 120 s file holds 5292000 samples of its own, yet the player must report
        // 5760000.
        ASSERT_NEAR(double(player.GetLength()), 120.0 * 48000.0, 1.0);
        // 50 s leaves room both ways: back 720000 to 1680000, forward 1440000 to 3840000, so
        // neither skip is clamped.
        const std::uint64_t start = 50 * 48000;
        player.SetPosition(start);
        panel->SkipBack();
        EXPECT_EQ(start - player.position.load(), 720000u);
        player.SetPosition(start);
        panel->SkipForward();
        EXPECT_EQ(player.position.load() - start, 1440000u);
    }
}

TEST_F(TransportPanelTest, NoFileNoSeekAndTheRowIsDimmed)
{
    EXPECT_FALSE(panel->isEnabled());
    // JUCE keeps a component's alpha in 8 bits, so 0.5 comes back only to within one step of
    // 1/255.
    EXPECT_NEAR(panel->getAlpha(), 0.5f, 1.0f / 255.0f);
    panel->SkipBack();
    panel->SkipForward();
    EXPECT_EQ(player.position.load(), 0u);
    EXPECT_FALSE(player.IsPlayRequested());
    plexo::test::SaveScreenshot(*panel, "transport-disabled");

    // A file the player cannot open: the row follows the list, but with L = 0 nothing seeks.
    const auto broken = folder.getChildFile("broken.wav");
    broken.replaceWithText("not audio");
    player.path.Set(broken.getFullPathName());
    EXPECT_TRUE(panel->isEnabled());
    EXPECT_FLOAT_EQ(panel->getAlpha(), 1.0f);
    ASSERT_EQ(player.GetLength(), 0u);
    panel->SkipForward();
    panel->SkipBack();
    EXPECT_EQ(player.position.load(), 0u);
}

TEST_F(TransportPanelTest, MarkerButtonsFollowTheProperties)
{
    Load(Recording("markers", 30.0));
    EXPECT_FALSE(panel->GetNextMarkerButton().isEnabled());
    EXPECT_NEAR(panel->GetPreviousMarkerButton().getAlpha(), 128.0f / 255.0f, 1e-6f);
    nextMarker.Set(123457);
    previousMarker.Set(1000);
    EXPECT_TRUE(panel->GetNextMarkerButton().isEnabled());
    EXPECT_FLOAT_EQ(panel->GetNextMarkerButton().getAlpha(), 1.0f);
    Click(panel->GetNextMarkerButton());
    EXPECT_EQ(player.position.load(), 123457u);
    Click(panel->GetPreviousMarkerButton());
    EXPECT_EQ(player.position.load(), 1000u);
    nextMarker.Set(none);
    EXPECT_FALSE(panel->GetNextMarkerButton().isEnabled());
}

// Separates the request, which Pause changes at once, from isPlaying, which changes on the
// player's tick. A button acting on isPlaying would fail the second click, as it would pause
// again.
TEST_F(TransportPanelTest, PlayPauseFollowsThePlayerAndActsOnTheRequest)
{
    Load(Recording("play", 30.0));
    auto& button = panel->GetPlayPauseButton();
    Click(button);
    EXPECT_TRUE(player.IsPlayRequested());
    EXPECT_TRUE(button.getToggleState());
    plexo::test::SaveScreenshot(*panel, "transport-playing");

    // A pause from elsewhere: isPlaying follows on the player's tick; a click before it plays again.
    player.Pause();
    EXPECT_TRUE(player.isPlaying.Get());
    Click(button);
    EXPECT_TRUE(player.IsPlayRequested());

    player.Pause();
    // Runs the tick by hand, so the test need not wait for the timer.
    player.timerCallback();
    EXPECT_FALSE(button.getToggleState());
    plexo::test::SaveScreenshot(*panel, "transport-paused");
}

TEST_F(TransportPanelTest, LayoutCentresThePlayButton)
{
    panel->setSize(400, 60);
    // (400 - 45) / 2 and (60 - 45) / 2 round down to 177 and 7. The neighbours follow with gaps of
    // 15: 177 + 45 + 15 = 237 and 237 + 33 + 15 = 285; leftwards 177 - 15 - 33 = 129 and 129 - 15
    // - 24 = 90.
    EXPECT_EQ(panel->GetPlayPauseButton().getBounds(), juce::Rectangle<int>(177, 7, 45, 45));
    EXPECT_EQ(panel->GetForwardButton().getBounds(), juce::Rectangle<int>(237, 12, 33, 36));
    EXPECT_EQ(panel->GetNextMarkerButton().getBounds(), juce::Rectangle<int>(285, 18, 24, 24));
    EXPECT_EQ(panel->GetBackButton().getBounds(), juce::Rectangle<int>(129, 12, 33, 36));
    EXPECT_EQ(panel->GetPreviousMarkerButton().getBounds(), juce::Rectangle<int>(90, 18, 24, 24));
}
