// The strip of another maker's input device: its device and channel pickers, what a pick writes, and how
// it copes with devices that leave and strips rebuilt under an open menu.

#include "NonTaloRig.h"

namespace plexo::test {
namespace {

// Each test starts with three devices listed, of four, two and one inputs: one with channels to
// spare beyond a pair, one that is exactly a pair, and one too small for stereo.
class NonTaloStripTest : public NonTaloRig
{
protected:
    NonTaloStripTest()
    {
        AddInputs({ { "ext:four", "Four In", 4 }, { "ext:two", "Two In", 2 }, { "ext:one", "One In", 1 } });
    }
};

TEST_F(NonTaloStripTest, DefaultNamesTranslatedInTheStrip)
{
    auto& c = PlaceOther(0, 0);
    c.name.Set("AUDIO_DEVICE"); // as the session stores a new channel of another maker's device
    auto strip = MakeOtherStrip(c);
    EXPECT_EQ(strip->nameLabel.getText(), "Audio Device");
    // The names change under a strip that already exists, so the label has to follow the channel
    // and translate the default key again when it comes back.
    c.name.Set("Guitar");
    EXPECT_EQ(strip->nameLabel.getText(), "Guitar");
    c.name.Set("AUDIO_DEVICE");
    EXPECT_EQ(strip->nameLabel.getText(), "Audio Device");
    EXPECT_EQ(c.name.Get(), "AUDIO_DEVICE") << "the stored key stays";
}

TEST_F(NonTaloStripTest, APickWritesNameMaskAndCountBeforeTheDeviceThenAnnouncesIt)
{
    auto& c = PlaceOther(0, 0);
    c.name.Set("");
    auto strip = MakeOtherStrip(c);
    EXPECT_EQ(strip->nameLabel.getText(), "Audio Device");
    EXPECT_EQ(strip->deviceSelector->text, "Select device");
    EXPECT_EQ(strip->channelsSelector->text, "Select channels");
    EXPECT_FALSE(strip->channelsSelector->isEnabled());
    EXPECT_EQ(strip->channelDisc.iconSize, 33);

    std::vector<juce::String> events;
    // Records the channel's other values at the moment the uid is announced, which shows the order
    // of the writes; looking after the pick would show only the end result.
    sigslot::scoped_connection spy = c.nonTaloDeviceUID.Changed.connect([&](const juce::String& uid) {
        events.push_back(uid + "|" + c.name.Get() + "|" + juce::String(c.nonTaloChannelsMask.Get()) + "|"
                         + juce::String(c.numDeviceChannels.Get()));
    });
    sigslot::scoped_connection announced = Session().AudioDevicesChanged.connect([&] { events.push_back("changed"); });

    Press(*strip->deviceSelector);
    ASSERT_FALSE(shownMenu.empty());
    // Id 1 marks the current device, and this channel has none yet.
    EXPECT_FALSE(std::any_of(shownMenu.begin(), shownMenu.end(), [](const MenuRow& r) { return r.id == 1; }));
    Answer(ItemOf("ext:four"));
    // The session's own binding of the uid may announce it again; the first announcement already sees the
    // name, mask and count, and the devices are announced once, after it.
    ASSERT_GE(events.size(), 2u);
    // Mask 3 is bits 1 and 2, the first two channels; the 4 after it is the device's number of
    // inputs.
    EXPECT_EQ(events.front(), "ext:four|Four In|3|4");
    EXPECT_EQ(events.back(), "changed");
    EXPECT_EQ(std::count(events.begin(), events.end(), "changed"), 1);
    EXPECT_EQ(strip->deviceSelector->text, "Four In");
    EXPECT_EQ(strip->channelsSelector->text, "CH 1 & CH 2");
    EXPECT_TRUE(strip->channelsSelector->isEnabled());
    EXPECT_EQ(c.nonTaloDeviceName.Get(), "Four In");

    c.name.Set("Guitar");
    // A strip built anew over a channel that has both a device and a name of the user's shows that
    // name, not the device's.
    auto named = MakeOtherStrip(c);
    EXPECT_EQ(named->nameLabel.getText(), "Guitar");
}

// Channel n is bit n - 1 of the mask. With nothing used, or only channel 3 (mask 4), the pair is
// free and gives 3. With channel 2 taken (mask 2) channel 1 alone is left, giving 1. With channel
// 1 taken (mask 1) the result is 0 although channels 2 to 4 are free, and the device is still
// written.
TEST_F(NonTaloStripTest, TheNewMaskIsThePairThenChannelOneThenNone)
{
    struct Case
    {
        unsigned int usedByOther, expected;
    };
    const Case cases[] = { { 0u, 3u }, { 4u, 3u }, { 2u, 1u }, { 1u, 0u } };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.usedByOther);
        PlaceOther(1, 1, "ext:four", k.usedByOther);
        // Placing the channel again clears the uid and mask of the round before; otherwise the
        // pick would be of the device already chosen.
        auto& c = PlaceOther(0, 0);
        auto strip = MakeOtherStrip(c);
        Press(*strip->deviceSelector);
        Answer(ItemOf("ext:four"));
        EXPECT_EQ(c.nonTaloChannelsMask.Get(), k.expected);
        EXPECT_EQ(c.nonTaloDeviceUID.Get(), "ext:four");
    }
}

TEST_F(NonTaloStripTest, TheCurrentDeviceDismissalAndStaleIndicesWriteNothing)
{
    auto& c = PlaceOther(0, 0, "ext:two", 3);
    c.name.Set("Two In");
    c.numDeviceChannels.Set(2);
    auto strip = MakeOtherStrip(c);
    int announcements = 0;
    sigslot::scoped_connection counted = Session().AudioDevicesChanged.connect([&] { ++announcements; });

    Press(*strip->deviceSelector);
    ASSERT_FALSE(shownMenu.empty());
    EXPECT_EQ(shownMenu[0].id, 1);
    EXPECT_TRUE(shownMenu[0].ticked);
    EXPECT_EQ(shownMenu[0].text, "Two In");
    const auto listed = Devices().inputDevices.size();
    // Four answers that must change nothing: the current device's own row, a dismissal, an id one
    // past the end (three devices have ids 2 to 4, so 5), and the current device by its place in
    // the list.
    for (int answer : { 1, 0, int(listed) + 2, ItemOf("ext:two") })
    {
        Press(*strip->deviceSelector);
        Answer(answer);
    }
    EXPECT_EQ(announcements, 0);
    EXPECT_EQ(c.nonTaloDeviceUID.Get(), "ext:two");
    EXPECT_EQ(c.nonTaloChannelsMask.Get(), 3u);

    // A device all of whose channels other strips use is listed but cannot be picked.
    PlaceOther(1, 1, "ext:one", 1);
    Press(*strip->deviceSelector);
    const auto one = std::find_if(shownMenu.begin(), shownMenu.end(), [&](const MenuRow& r) { return r.id == ItemOf("ext:one"); });
    ASSERT_NE(one, shownMenu.end());
    EXPECT_FALSE(one->enabled);
    Answer(0);
}

// The ids in the submenus are the masks themselves. The other strip holds channels 1 and 2 (mask
// 3), so mono 1 and 2 are disabled, and of the pairs 3 and also 6, which shares channel 2. This
// strip's own channels, mask 12, stay on offer.
TEST_F(NonTaloStripTest, ChannelMenuOffersWhatIsFreeAndWritesTheMask)
{
    PlaceOther(1, 1, "ext:four", 3);
    auto& c = PlaceOther(0, 0, "ext:four", 12);
    auto strip = MakeOtherStrip(c);
    strip->showDetails.Set(true);
    Press(*strip->channelsSelector);
    ASSERT_EQ(shownMenu.size(), 2u);
    EXPECT_EQ(shownMenu[0].text, "MONO");
    EXPECT_EQ(shownMenu[1].text, "STEREO");
    std::vector<std::pair<int, bool>> mono, stereo;
    for (const auto& r : shownMenu[0].sub)
        mono.emplace_back(r.id, r.enabled);
    for (const auto& r : shownMenu[1].sub)
        stereo.emplace_back(r.id, r.enabled);
    EXPECT_EQ(mono, (std::vector<std::pair<int, bool>> { { 1, false }, { 2, false }, { 4, true }, { 8, true } }));
    EXPECT_EQ(stereo, (std::vector<std::pair<int, bool>> { { 3, false }, { 6, false }, { 12, true } }));
    SaveScreenshot(*strip, "non_talo_strip_panel");

    int announcements = 0;
    sigslot::scoped_connection counted = Session().AudioDevicesChanged.connect([&] { ++announcements; });
    Answer(4);
    EXPECT_EQ(c.nonTaloChannelsMask.Get(), 4u);
    EXPECT_EQ(strip->channelsSelector->text, "CH 3");
    EXPECT_EQ(announcements, 1);
    Press(*strip->channelsSelector);
    // A dismissal answers 0, which must not be taken for an empty mask and announced.
    Answer(0);
    EXPECT_EQ(announcements, 1);

    // A one-channel device has no stereo submenu.
    auto& single = PlaceOther(2, 2, "ext:one", 1);
    auto other = MakeOtherStrip(single);
    Press(*other->channelsSelector);
    ASSERT_EQ(shownMenu.size(), 1u);
    ASSERT_EQ(shownMenu[0].sub.size(), 1u);
    EXPECT_EQ(shownMenu[0].sub[0].text, "CH 1");
    Answer(0);
}

// The uid and mask stay in the channel while the device is away, so its return under the same uid
// enables the strip again without a new pick. The device picker stays enabled meanwhile, so
// another device can be chosen.
TEST_F(NonTaloStripTest, AVanishedDeviceKeepsItsNameAndDisablesGainAndChannels)
{
    auto& c = PlaceOther(0, 0, "ext:two", 3);
    auto strip = MakeOtherStrip(c);
    strip->showDetails.Set(true);
    EXPECT_TRUE(strip->levelPanel->isEnabled());
    EXPECT_TRUE(strip->channelsSelector->isEnabled());

    RemoveInput("ext:two");
    EXPECT_EQ(strip->deviceSelector->text, "Two In");
    EXPECT_FALSE(strip->levelPanel->isEnabled());
    EXPECT_FALSE(strip->channelsSelector->isEnabled());
    EXPECT_NEAR(strip->channelsSelector->getAlpha(), 0.5f, 0.01f);
    EXPECT_TRUE(strip->deviceSelector->isEnabled());
    EXPECT_EQ(c.nonTaloDeviceUID.Get(), "ext:two");
    EXPECT_EQ(c.nonTaloChannelsMask.Get(), 3u);
    SaveScreenshot(*strip, "non_talo_strip_device_gone");

    // A press on the disabled picker opens nothing.
    Press(*strip->channelsSelector);
    // No press came earlier in this test, so a callback here could only be from the disabled
    // picker.
    EXPECT_FALSE(pendingAnswer);

    AddInputs({ { "ext:two", "Two In", 2 } });
    EXPECT_TRUE(strip->channelsSelector->isEnabled());
}

TEST_F(NonTaloStripTest, AChangeInTheNumberOfDevicesClosesAnOpenMenu)
{
    auto& c = PlaceOther(0, 0);
    auto strip = MakeOtherStrip(c);
    juce::Component window;
    window.setSize(300, 500);
    window.addAndMakeVisible(*strip);
    window.addToDesktop(0);
    window.setVisible(true);

    std::vector<int> answers;
    strip->deviceSelector->showMenu = [&](juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                          std::function<void(int)> answer) {
        // The menu answers after this function has returned, so the callback is copied into the
        // lambda; answers is held by reference and must outlive the menu.
        menu.showMenuAsync(options, [&answers, answer](int r) {
            answers.push_back(r);
            answer(r);
        });
    };
    Press(*strip->deviceSelector);
    RunMessageLoopFor(50);
    // Goes from three listed devices to four while the menu is open.
    AddInputs({ { "ext:three", "Three In", 3 } });
    EXPECT_TRUE(RunMessageLoopUntil([&] { return !answers.empty(); }));
    // Exactly one answer, the 0 JUCE gives for a menu closed without a choice. The next call
    // returns true only if it found a menu to dismiss, so false shows that none was left open.
    EXPECT_EQ(answers, std::vector<int> { 0 });
    EXPECT_FALSE(juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_TRUE(c.nonTaloDeviceUID.Get().isEmpty());
    window.removeFromDesktop();
}

// The callback lives on in the rig after the strip and its pickers are destroyed. It has to notice
// that and write nothing, even though the channel still exists and the id names a listed device.
TEST_F(NonTaloStripTest, AnAnswerAfterTheStripWasRebuiltIsIgnored)
{
    auto& c = PlaceOther(0, 0);
    auto strip = MakeOtherStrip(c);
    Press(*strip->deviceSelector);
    const int item = ItemOf("ext:four");
    strip.reset(); // the layout was rebuilt while the menu was open
    Answer(item);
    EXPECT_TRUE(c.nonTaloDeviceUID.Get().isEmpty());
    EXPECT_EQ(c.nonTaloChannelsMask.Get(), 0u);
}

} // namespace
} // namespace plexo::test
