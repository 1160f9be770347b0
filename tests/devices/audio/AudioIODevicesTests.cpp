/*
 * Checks which devices of a fake audio layer are offered as inputs and outputs, and how changes to
 * them are announced. A poll, made by calling the timer callback by hand or by ticking a shared
 * PollTick, reads both lists and queues a message that hands them over. The counts and their
 * signals therefore change only after the message loop has run, which is why a run of the loop
 * follows the polls.
 */
#include "devices/audio/AudioIODevices.h"
#include "platform/audio/FakeAudioHal.h"

#include "MessageLoop.h"

#include <gtest/gtest.h>

namespace {

using Device = plexo::FakeAudioHal::Device;

// Keeps the order of the list, so the comparisons below check the order of the devices as well as
// which ones are present.
juce::StringArray Names(const std::vector<AudioIODevices::DeviceInfo>& list)
{
    juce::StringArray names;
    for (const auto& d : list)
        names.add(d.name);
    return names;
}

TEST(AudioIODevices, FilterKeepsOnlyChoosableDevices)
{
    struct Case
    {
        Device device;
        bool inInputs;
        bool inOutputs;
    };
    // Built outside the table because their failure flags are set after construction. The two
    // braced lists give the channels of each input stream and of each output stream.
    Device failing { "u-fail", "Failing", { 2 }, { 2 } };
    failing.failName = true;
    Device broken { "u-broken", "Broken", { 2 }, { 2 } };
    broken.failConfiguration = true;
    // One input channel is enough to be an input, but an output needs two: "Mono Speaker" is an
    // input alone, while "Split" reaches two by adding its two streams. A device whose
    // configuration can't be read is in neither list. u9 and u11 differ only in the letter case of
    // their names; u9 is left out and u11 kept, so the name filter is case-sensitive.
    const Case cases[] = {
        { { "u1", "Built-in", { 2 }, { 2 } }, true, true },
        { { "u2", "", { 1 }, { 2 } }, true, false },
        { { "u3", "Mono Speaker", { 1 }, { 1 } }, true, false },
        { { "u4", "Speakers", {}, { 2 } }, false, true },
        { { "u5", "Split", { 1, 1 }, { 1, 1 } }, true, true },
        { { "u6", "TALO Plexo", { 8 }, { 8 } }, false, false },
        { { "u7", "TALO Plexo Virtual 1", { 2 }, { 2 } }, false, false },
        { { "u8", "TALO ZENTA", { 2 }, { 2 } }, false, false },
        { { "u9", "TALO Cardino", { 1 }, { 2 } }, false, false },
        { { "u10", "My Wexo II RX (2)", { 2 }, {} }, false, false },
        { { "u11", "talo cardino", { 1 }, { 2 } }, true, true },
        { failing, true, false },
        { broken, false, false },
    };
    plexo::FakeAudioHal hal;
    juce::StringArray inputs, outputs;
    for (const auto& c : cases)
    {
        hal.AddDevice(c.device);
        // A device whose name can't be read is still offered as an input, under an empty name, so
        // that is what the expected list holds.
        const auto shown = c.device.failName ? juce::String() : c.device.name;
        if (c.inInputs)
            inputs.add(shown);
        if (c.inOutputs)
            outputs.add(shown);
    }
    EXPECT_EQ(Names(AudioIODevices::GetDeviceList(AudioIODevices::Direction::input, hal)), inputs);
    EXPECT_EQ(Names(AudioIODevices::GetDeviceList(AudioIODevices::Direction::output, hal)), outputs);
    const auto in = AudioIODevices::GetDeviceList(AudioIODevices::Direction::input, hal);
    EXPECT_EQ(in.front().uid, "u1");
    // Index 3 because u1, u2 and u3 come before it among the inputs; its count is 1 + 1.
    EXPECT_EQ(in[3].channelCount, 2); // "Split": both streams
}

TEST(AudioIODevices, CountsNotifyOnlyOnChange)
{
    plexo::FakeAudioHal hal;
    hal.AddDevice({ "u1", "Mic", { 1 }, {} });
    AudioIODevices devices(hal, 0);
    EXPECT_EQ(devices.inputDevices.size(), 1u);
    // The constructor has already filled the list, but the count stays 0 until the first
    // hand-over. That is why the first poll announces 1 although the hardware has not changed
    // since.
    EXPECT_EQ(devices.numInputDevices.Get(), 0);

    std::vector<std::pair<char, int>> seen;
    sigslot::scoped_connection a = devices.numInputDevices.Changed.connect([&](int n) { seen.push_back({ 'i', n }); });
    sigslot::scoped_connection b = devices.numOutputDevices.Changed.connect([&](int n) { seen.push_back({ 'o', n }); });

    auto poll = [&] {
        const auto reads = hal.DeviceListReads();
        devices.hiResTimerCallback();
        // Two reads per poll, one for each direction, whether or not anything has changed.
        EXPECT_EQ(hal.DeviceListReads(), reads + 2);
        plexo::test::RunMessageLoopFor(20);
    };
    poll();
    EXPECT_EQ(seen, (std::vector<std::pair<char, int>> { { 'i', 1 } }));
    poll();
    EXPECT_EQ(seen.size(), 1u);

    // A device replaced by another changes the list silently.
    hal.RemoveDevice(hal.TranslateUIDToDevice("u1"));
    hal.AddDevice({ "u2", "Other Mic", { 1 }, {} });
    hal.AddDevice({ "u3", "Speakers", {}, { 2 } });
    // The input count goes from 1 to 1 and stays silent, while the output count goes from 0 to 1
    // and is announced. The list itself is still replaced, so its first name is the new one: code
    // that follows the count alone misses such a swap.
    poll();
    EXPECT_EQ(seen, (std::vector<std::pair<char, int>> { { 'i', 1 }, { 'o', 1 } }));
    EXPECT_EQ(devices.inputDevices.front().name, "Other Mic");
}

TEST(AudioIODevices, OnASharedTickTheListsAreReadEverySecondTickAndHandedOver)
{
    plexo::FakeAudioHal hal;
    plexo::PollTick tick(plexo::PollTick::kDefaultPeriodMs); // never started: the test is its tick
    AudioIODevices devices(hal, tick);
    // The shared tick takes the place of the object's own timer; with both running, the lists
    // would be read twice over.
    EXPECT_FALSE(devices.isTimerRunning());
    hal.AddDevice({ "u1", "Mic", { 1 }, {} });
    // Taken after construction, so the constructor's own reads are not counted.
    const auto reads = hal.DeviceListReads();
    tick.Tick();
    EXPECT_EQ(hal.DeviceListReads(), reads);
    tick.Tick(); // 500 ms: both lists, as the lists' own timer read them
    EXPECT_EQ(hal.DeviceListReads(), reads + 2);
    plexo::test::RunMessageLoopFor(0);
    EXPECT_EQ(devices.numInputDevices.Get(), 1);
}

TEST(AudioIODevices, EmptyMachineNotifiesNobody)
{
    plexo::FakeAudioHal hal;
    AudioIODevices devices(hal, 0);
    int notifications = 0;
    sigslot::scoped_connection a = devices.numInputDevices.Changed.connect([&](int) { ++notifications; });
    sigslot::scoped_connection b = devices.numOutputDevices.Changed.connect([&](int) { ++notifications; });
    // The poll still runs and hands over two empty lists, but the counts go from 0 to 0, which is
    // no change.
    devices.hiResTimerCallback();
    plexo::test::RunMessageLoopFor(20);
    EXPECT_EQ(notifications, 0);
    EXPECT_TRUE(devices.inputDevices.empty());
    EXPECT_TRUE(devices.outputDevices.empty());
}

TEST(AudioIODevices, HandOverQueuedAfterDestructionDoesNothing)
{
    plexo::FakeAudioHal hal;
    hal.AddDevice({ "u1", "Mic", { 1 }, { 2 } });
    auto devices = std::make_unique<AudioIODevices>(hal, 0);
    devices->hiResTimerCallback();
    // Destroyed after the poll has queued its hand-over and before the loop delivers it, so the
    // queued call has to notice that its target is gone.
    devices.reset();
    plexo::test::RunMessageLoopFor(20); // the queued call finds the object gone
    // The message loop ran the queue; a new list on the same hardware still gets its hand-over.
    AudioIODevices again(hal, 0);
    again.hiResTimerCallback();
    plexo::test::RunMessageLoopFor(20);
    EXPECT_EQ(again.inputDevices.size(), 1u);
}

} // namespace
