// The sounds channel's strip: edit mode both ways with the pads, the lock, the hint and the remove button.

#include "MixerViewRig.h"
#include "pads/TaloPlexoKadraPads.h"
#include "ui/mixer/SoundsStrip.h"

namespace plexo::test {
namespace {

class SoundsStripTest : public MixerViewRig
{
protected:
    TaloPlexoKadraPads& Pads() { return *rig.engine->kadraPads; }

    /** Builds the strip (in place of the last) and joins it to the pads as the pads column does. */
    SoundsStrip& MakeLinked()
    {
        link.Reset();
        strip.reset();
        auto& c = Session().soundsChannel;
        strip = std::make_unique<SoundsStrip>(c, MetersOf(kSoundsChannel), TheMixer(), Recorder(), Session(), Pads());
        strip->setSize(146, 425);
        link = Pads().keyboardBlocked.Link(strip->showDetails);
        return *strip;
    }

    std::unique_ptr<SoundsStrip> strip;
    PropertyLink link; // undone before the strip goes
};

TEST_F(SoundsStripTest, SelectionAndEditModeFollowEachOther)
{
    auto& s = MakeLinked();
    EXPECT_FALSE(s.overlay->isVisible());
    s.buttonClicked(&s.channelDisc);
    EXPECT_TRUE(s.showDetails.Get());
    EXPECT_TRUE(Pads().keyboardBlocked.Get());
    EXPECT_TRUE(s.overlay->isVisible());
    EXPECT_EQ(s.overlay->getBounds(), juce::Rectangle<int>(0, 120, 146, 425 - 120));
    SaveScreenshot(s, "sounds_strip_edit");

    Pads().keyboardBlocked.Set(false);
    EXPECT_FALSE(s.showDetails.Get());
    EXPECT_FALSE(s.overlay->isVisible());

    // A strip rebuilt while edit mode is on starts selected.
    Pads().keyboardBlocked.Set(true);
    auto& rebuilt = MakeLinked();
    EXPECT_TRUE(rebuilt.showDetails.Get());
    EXPECT_TRUE(rebuilt.overlay->isVisible());
}

TEST_F(SoundsStripTest, LockingClearsTheSelectionAndUnlockingDoesNotRestoreIt)
{
    auto& s = MakeLinked();
    s.showDetails.Set(true);
    Pads().bankLocked.Set(true);
    EXPECT_FALSE(s.showDetails.Get());
    EXPECT_FALSE(Pads().keyboardBlocked.Get());
    EXPECT_FALSE(s.channelDisc.isEnabled());

    Pads().bankLocked.Set(false);
    EXPECT_TRUE(s.channelDisc.isEnabled());
    EXPECT_FALSE(s.showDetails.Get());

    // Built while locked: not selectable.
    Pads().bankLocked.Set(true);
    auto& locked = MakeLinked();
    EXPECT_FALSE(locked.channelDisc.isEnabled());
}

// Disabling the sounds channel in the shown mix ends edit mode, as muting it does: the keyboard's pads
// play again and the hint goes. Enabling it again does not bring edit mode back.
TEST_F(SoundsStripTest, SoundsStripDisabledEndsEditMode)
{
    auto& s = MakeLinked();
    auto& mix = Session().soundsChannel.currentMix;
    struct Case
    {
        const char* what;
        Property<bool>& flag;
    };
    for (const auto& c : { Case { "disabled", mix.disabled }, Case { "muted", mix.mute } })
    {
        SCOPED_TRACE(c.what);
        s.buttonClicked(&s.channelDisc);
        ASSERT_TRUE(Pads().keyboardBlocked.Get());
        ASSERT_TRUE(s.overlay->isVisible());
        c.flag.Set(true);
        EXPECT_FALSE(s.showDetails.Get());
        EXPECT_FALSE(Pads().keyboardBlocked.Get());
        EXPECT_FALSE(s.overlay->isVisible());
        c.flag.Set(false);
        EXPECT_FALSE(s.showDetails.Get());
        EXPECT_FALSE(Pads().keyboardBlocked.Get());
    }

    // Through the strip's own button, in a mix other than the stream mix.
    Session().selectedMix.Set(kMix2);
    s.buttonClicked(&s.channelDisc);
    ASSERT_TRUE(Pads().keyboardBlocked.Get());
    s.buttonClicked(&s.disableButton);
    EXPECT_TRUE(mix.disabled.Get());
    EXPECT_FALSE(Pads().keyboardBlocked.Get());
    SaveScreenshot(s, "sounds_strip_disabled_in_mix");
}

TEST_F(SoundsStripTest, RemoveAlwaysNamesTheSoundsChannel)
{
    auto& c = Session().soundsChannel;
    c.uid.Set(ChannelUID { { 8, 0 }, 1 });
    auto& s = MakeLinked();
    c.uid.Set(ChannelUID { { 3, 9 }, 4 }); // whatever the channel holds, {8, 0} with bitmap 1 is removed
    int layoutChanges = 0;
    sigslot::scoped_connection seen = Session().LayoutChanged.connect([&] { ++layoutChanges; });
    s.RemoveChannel();
    EXPECT_TRUE(IsEmpty(c.uid.Get()));
    EXPECT_EQ(layoutChanges, 1);
}

} // namespace
} // namespace plexo::test
