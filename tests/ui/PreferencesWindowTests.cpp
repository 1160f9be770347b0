// The preferences window over settings in a temporary folder and device lists from a fake audio HAL that
// the test polls by hand.

#include "Fixtures.h"
#include "LookAndFeelTestSupport.h"
#include "app/Translations.h"
#include "audio/streams/StreamTestSupport.h"
#include "platform/audio/FakeAudioHal.h"
#include "support/MessageLoop.h"
#include "support/Screenshot.h"
#include "ui/main/SettingsWindow.h"
#include "ui/toolkit/TaloLookAndFeel.h"

#include <gtest/gtest.h>

namespace {

using plexo::test::RunMessageLoopUntil;
using Device = plexo::FakeAudioHal::Device;

// Checks that the controls and the stored settings change each other, that the output list follows
// the devices present, that the rows keep their places and that a run of choices saves the
// expected file. A test that needs devices adds them to the fake HAL and then calls Build, which
// returns the content whose controls it works on. Controls and test share one settings object, so
// a change made on either side can be read on the other. A later change in the fake reaches the
// list through Poll, and the message loop runs where an effect arrives as a posted message.
class PreferencesWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plexo::InstallTranslationTable();
        juce::LookAndFeel::setDefaultLookAndFeel(&look);
    }
    void TearDown() override
    {
        // The window goes while the look and the translations it was built with are still
        // installed. The default look is unset next because look is a member and dies with the
        // fixture.
        window.reset();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        plexo::RemoveTranslationTable();
    }

    // Devices already in the fake are listed without a poll, so tests add them first. Call this
    // once per test: a second call would replace devices while the earlier window still uses the
    // old object.
    SettingsComponent& Build()
    {
        devices = std::make_unique<AudioIODevices>(hal, 0);
        window = std::make_unique<SettingsWindow>(settings, restart, *devices);
        return *window->content;
    }

    /** One poll of the device lists, handed over as the timer would. */
    void Poll()
    {
        // The callback runs here on the test's own thread. The marker is posted after it, and
        // messages run in order, so once done is set, whatever the callback posted before has been
        // handled.
        bool done = false;
        devices->hiResTimerCallback();
        juce::MessageManager::callAsync([&] { done = true; });
        ASSERT_TRUE(RunMessageLoopUntil([&] { return done; }));
    }

    // The order of the members matters: look takes language, settings takes the folder, devices
    // takes hal, and window takes settings, restart and devices. Destruction runs in reverse, so
    // each user goes before what it uses.
    Property<juce::String> language;
    TaloLookAndFeel look { language };
    plexo::test::TempFolder folder;
    ApplicationSettings settings { folder.Get() };
    plexo::FakeAudioHal hal;
    sigslot::signal_st<> restart;
    std::unique_ptr<AudioIODevices> devices;
    std::unique_ptr<SettingsWindow> window;
};

TEST_F(PreferencesWindow, CombosAndPropertiesFollowEachOther)
{
    auto& c = Build();
    struct Case
    {
        juce::ComboBox& box;
        // The getter and setter turn the setting into an int and back, so one loop can serve enums
        // and the bool alike.
        std::function<int()> stored;
        std::function<void(int)> store;
        // Combo item id first, stored value second. The values must be 0 and 1, since the loop
        // takes 1 - value as the other choice.
        std::vector<std::pair<int, int>> idToValue;
    };
    const Case cases[] = {
        { c.monitorMixBox, [&] { return (int) settings.monitorMix.Get(); },
          [&](int v) { settings.monitorMix.Set((ApplicationSettings::MonitorMixType) v); }, { { 1, 0 }, { 2, 1 } } },
        { c.recordingBox, [&] { return (int) settings.recording.Get(); },
          [&](int v) { settings.recording.Set((ApplicationSettings::RecordingType) v); }, { { 2, 1 }, { 1, 0 } } },
        { c.latencyBox, [&] { return (int) settings.latency.Get(); },
          [&](int v) { settings.latency.Set((ApplicationSettings::LatencyType) v); }, { { 1, 0 }, { 2, 1 } } },
        { c.tooltipsBox, [&] { return (int) settings.tooltips.Get(); },
          [&](int v) { settings.tooltips.Set(v != 0); }, { { 1, 0 }, { 2, 1 } } },
    };
    for (const auto& k : cases)
        for (const auto& [id, value] : k.idToValue)
        {
            SCOPED_TRACE(testing::Message() << k.box.getText() << " id " << id);
            // For id 1 and value 0 of the monitor mix: choosing id 1 must store 0, storing 1 must
            // move the box off id 1, and storing 0 must bring it back. The notification is
            // synchronous, so no message loop is needed.
            k.box.setSelectedId(id, juce::sendNotificationSync);
            EXPECT_EQ(k.stored(), value);
            k.store(1 - value);
            EXPECT_NE(k.box.getSelectedId(), id);
            k.store(value);
            EXPECT_EQ(k.box.getSelectedId(), id);
        }

    // The toggle shows optional firmware on, which is dontCheckManifest false.
    settings.dontCheckManifest.Set(false);
    EXPECT_TRUE(c.optionalFirmwareToggle.getToggleState());
    // triggerClick posts the click instead of running it, hence the wait before the toggle is read
    // again.
    c.optionalFirmwareToggle.triggerClick();
    ASSERT_TRUE(RunMessageLoopUntil([&] { return settings.dontCheckManifest.Get(); }));
    EXPECT_FALSE(c.optionalFirmwareToggle.getToggleState());
    EXPECT_EQ(c.latencyBox.getItemText(0), "Ultra-low");
    // Ids do not follow the order in the list: the first line of the tooltips box has id 2, which
    // stands for true.
    EXPECT_EQ(c.tooltipsBox.getItemId(0), 2);
}

TEST_F(PreferencesWindow, OutputListSelectsTheStoredDeviceAndClearsAVanishedOne)
{
    hal.AddDevice({ "u1", "Speakers", {}, { 2 } });
    const auto second = hal.AddDevice({ "u2", "Speakers", {}, { 2 } });
    const auto phones = hal.AddDevice({ "u3", "Phones", {}, { 2 } });
    settings.outputDevice.Set("Phones");
    auto& c = Build();
    // Three devices and the "No Output Selected" line. That line has id 1 and the devices count on
    // from 2, so the two Speakers are 2 and 3 and Phones is 4.
    EXPECT_EQ(c.outputBox.getNumItems(), 4);
    EXPECT_EQ(c.outputBox.getItemText(0), "No Output Selected");
    EXPECT_EQ(c.outputBox.getText(), "Phones");

    settings.outputDevice.Set("Speakers"); // two of that name: the first
    EXPECT_EQ(c.outputBox.getSelectedId(), 2);

    // Choosing the first line stores an empty name, which is how the setting says that no device
    // is chosen.
    c.outputBox.setSelectedId(1, juce::sendNotificationSync);
    EXPECT_EQ(settings.outputDevice.Get(), "");
    c.outputBox.setSelectedId(4, juce::sendNotificationSync);
    EXPECT_EQ(settings.outputDevice.Get(), "Phones");

    // The same number of devices, one swapped for another: the list still follows.
    hal.RemoveDevice(phones);
    hal.AddDevice({ "u4", "Monitors", {}, { 2 } });
    // Phones was the stored device. With it gone the list still has four lines, so a comparison of
    // counts alone would miss the swap. The selection falls back to id 1 and the stored name is
    // emptied.
    Poll();
    EXPECT_EQ(c.outputBox.getItemText(3), "Monitors");
    EXPECT_EQ(c.outputBox.getSelectedId(), 1);
    ASSERT_TRUE(RunMessageLoopUntil([&] { return settings.outputDevice.Get().isEmpty(); }));

    // A device without a name is not listed.
    devices->outputDevices.push_back({ "", "u5", 2 });
    // Unlike the fake's devices, entries here start with the name, so this one has an id but no
    // name. It is put straight into the list, and only a rebuild without a poll shows that it is
    // skipped.
    c.RebuildOutputList();
    EXPECT_EQ(c.outputBox.getNumItems(), 4);
    hal.RemoveDevice(second);
    Poll();
    EXPECT_EQ(c.outputBox.getNumItems(), 3);
}

TEST_F(PreferencesWindow, RowsSitWhereTheLayoutPutsThemAndAWideHintMovesLeft)
{
    auto& c = Build();
    ASSERT_EQ(c.getBounds().getWidth(), 594);
    ASSERT_EQ(c.getBounds().getHeight(), 398);
    // Rows are 56 apart (23, 79, 135, 191), except that tooltips starts 76 below latency: the 20
    // extra make room for the hint under that box, at 191 + 40 = 231.
    const std::pair<juce::Component*, int> rows[] = { { &c.outputBox, 23 }, { &c.monitorMixBox, 79 },
                                                      { &c.recordingBox, 135 }, { &c.latencyBox, 191 },
                                                      { &c.tooltipsBox, 267 }, { &c.optionalFirmwareToggle, 323 } };
    for (const auto& [control, y] : rows)
    {
        EXPECT_EQ(control->getY(), y);
        EXPECT_EQ(control->getX(), 178);
        EXPECT_EQ(control->getWidth(), 362);
    }
    EXPECT_EQ(c.outputLabel.getBounds(), juce::Rectangle<int>(10, 23, 157, 40));
    EXPECT_EQ(c.latencyHint.getY(), 231);

    settings.latency.Set(ApplicationSettings::ultraLow);
    EXPECT_EQ(c.latencyHint.getText(), "Decreases audio buffer sizes for lowest latency");
    // The controls end at 178 + 362 = 540. A text wider than 362 must keep that right edge and
    // grow to the left, and resized is called by hand to lay it out.
    c.latencyHint.setText(juce::String::repeatedString("Much too wide ", 6), juce::dontSendNotification);
    c.resized();
    EXPECT_EQ(c.latencyHint.getRight(), 540);
    EXPECT_GT(c.latencyHint.getWidth(), 362);

    // Storing another latency also replaces the long text set by hand above.
    settings.latency.Set(ApplicationSettings::low);
    EXPECT_EQ(c.latencyHint.getText(), "Increases audio buffer sizes for best performance");
    EXPECT_EQ(window->getTitleBarHeight(), 36);
    EXPECT_EQ(window->getComponentID(), "SettingsWindow");
    window->setVisible(true);
    plexo::test::SaveScreenshot(*window, "preferences-window");
}

TEST_F(PreferencesWindow, ClosingHidesAndAScriptedSequenceSavesTheExpectedFile)
{
    hal.AddDevice({ "u1", "Speakers", {}, { 2 } });
    auto& c = Build();
    window->shown.Set(true);
    // Closing only clears shown. The window object and its content live on, so c can still be used
    // below.
    window->closeButtonPressed();
    EXPECT_FALSE(window->shown.Get());

    c.outputBox.setSelectedId(2, juce::sendNotificationSync);
    c.monitorMixBox.setSelectedId(2, juce::sendNotificationSync);
    c.recordingBox.setSelectedId(2, juce::sendNotificationSync);
    c.latencyBox.setSelectedId(1, juce::sendNotificationSync);
    c.tooltipsBox.setSelectedId(1, juce::sendNotificationSync);
    c.optionalFirmwareToggle.setToggleState(false, juce::sendNotificationSync);
    ASSERT_TRUE(settings.Save());
    const auto expected = plexo::test::Fixture("settings/preferences-sequence.settings");
    // The whole text is compared, so the order and the formatting of the saved entries count as
    // well as their values.
    EXPECT_EQ(settings.GetFile().loadFileAsString(), expected.loadFileAsString());
}

} // namespace
