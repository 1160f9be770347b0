/*
 * Checks how an input gain object finds the audio device behind a target number and keeps its
 * volume in step with it. Setting a target or calling timerCallback() posts work to the shared
 * AudioQueries, and the results arrive in the object's properties later, so the tests call
 * Settle() before they look. A fake layer whose liveness reads can be held shows that the message
 * thread does not wait for slow hardware. Target numbers are turned into devices in two steps:
 * target to HID identity, then identity to the device's UID.
 */
#include "devices/audio/AudioQueries.h"
#include "devices/audio/CommsInputDevice.h"
#include "devices/audio/MakerDeviceAudio.h"
#include "devices/audio/SystemInputDevice.h"
#include "platform/audio/FakeAudioHal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

class TableIdentities : public plexo::HidIdentitySource
{
public:
    std::optional<plexo::HidIdentity> GetIdentity(int target) const override
    {
        // Counted before the search, so a lookup that finds nothing counts too. Neither the
        // counter nor the table is locked; the tests touch them before a target is set or after
        // Settle().
        ++lookups;
        auto it = table.find(target);
        if (it == table.end())
            return std::nullopt;
        return it->second;
    }
    std::map<int, plexo::HidIdentity> table;
    mutable int lookups = 0;
};

/** The fake audio layer, with its liveness reads held while the gate is shut (a slow or hung layer). */
class GatedHal : public plexo::FakeAudioHal
{
public:
    std::optional<bool> IsAlive(AudioObjectID device) override
    {
        // Counted before the wait, so a read held at the gate already shows. With the gate open
        // the wait returns at once.
        ++aliveReads;
        std::unique_lock<std::mutex> guard(lock);
        // A generous safety net: a test that never opens the gate fails instead of hanging.
        if (!opened.wait_for(guard, std::chrono::seconds(20), [this] { return open; }))
            timedOut = true;
        return plexo::FakeAudioHal::IsAlive(device);
    }
    // Holds the reads that come after it; one that has already passed the gate is not called back.
    void Shut()
    {
        std::lock_guard<std::mutex> guard(lock);
        open = false;
    }
    void Open()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            open = true;
        }
        // Notified after the lock is released, so a woken read can take it straight away.
        opened.notify_all();
    }

    std::atomic<int> aliveReads { 0 };
    std::atomic<bool> timedOut { false };

private:
    std::mutex lock;
    std::condition_variable opened;
    bool open = true;
};

/** Lets the audio-layer work posted so far run and its results arrive. */
void Settle() { plexo::AudioQueries::Shared().Flush(); }

struct Recorder
{
    std::vector<int> values;
    sigslot::scoped_connection connection;
};

class InputGain : public ::testing::Test
{
protected:
    InputGain()
    {
        // The UID is built from the same pair, 21 and "A1B2C3D4", that the identity table gives
        // for target 7. That match is the only tie between the target and this device, so the two
        // have to be changed together.
        plexo::FakeAudioHal::Device cardino { GetCoreAudioDeviceUID(21, "A1B2C3D4"), "TALO Cardino", { 1 }, { 2 } };
        cardino.inputVolume[0] = -6.0f;
        cardino.inputVolumeRange[0] = { -30.0, 12.0 };
        cardinoId = hal.AddDevice(cardino);
        identities.table[7] = { 21, "A1B2C3D4" };
    }

    std::unique_ptr<CommsInputDevice> Make() { return std::make_unique<CommsInputDevice>(nullptr, identities, hal); }

    GatedHal hal;
    TableIdentities identities;
    AudioObjectID cardinoId = 0;
};

TEST_F(InputGain, TargetNotifiesOnlyOnChangeAndLeaveReturnInOrder)
{
    CommsTargeteable object(nullptr);
    std::vector<int> seen;
    sigslot::scoped_connection c = object.target.Changed.connect([&](int t) { seen.push_back(t); });
    // The target starts at -1, the value for no target, so setting -1 again is no change. The
    // repeated 7 below is dropped for the same reason.
    object.target.Set(-1);
    EXPECT_TRUE(seen.empty());
    object.target.Set(7);
    object.target.Set(7);
    object.target.Set(-1);
    object.target.Set(9);
    EXPECT_EQ(seen, (std::vector<int> { 7, -1, 9 }));
}

TEST_F(InputGain, DeletionThroughTheBaseDisconnectsSlots)
{
    // Held through a base pointer, so the reset is well defined only with a virtual destructor.
    // The plain connection then reports that its signal is gone.
    std::unique_ptr<CommsTargeteable> object = Make();
    sigslot::connection c = object->target.Changed.connect([](int) {});
    object.reset();
    EXPECT_FALSE(c.connected());
}

TEST_F(InputGain, FindsDevicePublishesRangeAndFollowsExternalChanges)
{
    auto gain = Make();
    gain->target.Set(7);
    Settle();
    EXPECT_TRUE(gain->available.Get());
    EXPECT_EQ(gain->impl->deviceId, cardinoId);
    EXPECT_FLOAT_EQ(gain->minVolume.Get(), -30.0f);
    EXPECT_FLOAT_EQ(gain->maxVolume.Get(), 12.0f);
    EXPECT_FLOAT_EQ(gain->volumeStep.Get(), 1.0f);
    EXPECT_FLOAT_EQ(gain->volume.Get(), -6.0f);

    hal.Modify(cardinoId, [](auto& d) { d.inputVolume[0] = 3.0f; });
    // Stands in for the timer: the poll it starts picks up the 3.0 that was set on the device from
    // outside.
    gain->timerCallback();
    Settle();
    EXPECT_FLOAT_EQ(gain->volume.Get(), 3.0f);

    // The other direction: a volume set on the object is written to the device, here once the
    // posted work has run.
    gain->volume.Set(-1.5f);
    Settle();
    EXPECT_FLOAT_EQ(*hal.GetInputVolume(cardinoId, 0), -1.5f);

    // Dropping the target takes effect within the call, so no Settle() is needed before the
    // checks: the range is reset and the polling stops.
    gain->target.Set(-1);
    EXPECT_FALSE(gain->available.Get());
    EXPECT_FLOAT_EQ(gain->minVolume.Get(), 0.0f);
    EXPECT_FALSE(gain->isTimerRunning());
}

TEST_F(InputGain, VolumeSetWithoutTargetWritesNothing)
{
    auto gain = Make();
    // Set while there is no target, so the 4.0 has no device to go to. It must not be kept and
    // written once target 7 is found either: the device still reads -6 at the end.
    gain->volume.Set(4.0f);
    gain->target.Set(7);
    Settle();
    gain->target.Set(-1);
    const auto writesBefore = hal.VolumeWrites().size();
    gain->volume.Set(9.0f);
    Settle();
    EXPECT_EQ(hal.VolumeWrites().size(), writesBefore);
    EXPECT_FLOAT_EQ(*hal.GetInputVolume(cardinoId, 0), -6.0f);
}

TEST_F(InputGain, DeviceWithoutInputVolumeIsFoundButNotAvailable)
{
    hal.Modify(cardinoId, [](auto& d) {
        d.inputVolume.clear();
        d.inputVolumeRange.clear();
    });
    auto gain = Make();
    gain->target.Set(7);
    Settle();
    EXPECT_EQ(gain->impl->deviceId, cardinoId);
    // Found and available are separate states: the device is known and valid, but without a volume
    // to control it is not offered as available.
    EXPECT_TRUE(gain->impl->IsValid());
    EXPECT_FALSE(gain->available.Get());
    EXPECT_FLOAT_EQ(gain->volumeStep.Get(), 1.0f);
}

TEST_F(InputGain, ProductWithoutRuleLooksUpOnEveryTick)
{
    // The identity is known, but no device is found for product 99, so the object stays without
    // one and tries again on each tick.
    identities.table[8] = { 99, "Q1" };
    auto gain = Make();
    gain->target.Set(8);
    Settle();
    EXPECT_FALSE(gain->impl->IsValid());
    EXPECT_FLOAT_EQ(gain->volumeStep.Get(), 0.0f);
    const int before = identities.lookups;
    for (int i = 0; i < 3; ++i)
    {
        gain->timerCallback();
        // Needed inside the loop: a tick does nothing while an earlier poll is still out, so three
        // ticks in a row without settling could give fewer than three lookups.
        Settle();
    }
    EXPECT_EQ(identities.lookups - before, 3);
    EXPECT_FALSE(gain->impl->IsValid());
    EXPECT_FALSE(gain->available.Get());

    // A target whose HID identity arrives later is found at the next tick.
    identities.table.erase(7);
    auto late = Make();
    late->target.Set(7);
    Settle();
    EXPECT_FALSE(late->available.Get());
    identities.table[7] = { 21, "A1B2C3D4" };
    late->timerCallback();
    Settle();
    EXPECT_TRUE(late->available.Get());
}

TEST_F(InputGain, TwoInputMicrophoneSharesOneDeviceOnTwoChannels)
{
    plexo::FakeAudioHal::Device embrelo { GetCoreAudioDeviceUID(35, "E1"), "TALO Embrelo", { 2 }, { 2 } };
    // The keys are channel numbers. Each object reads and writes the key given by its own channel,
    // so setting 6 on channel 2 leaves the -3 of channel 1 alone.
    embrelo.inputVolume = { { 1, -3.0f }, { 2, 5.0f } };
    const auto id = hal.AddDevice(embrelo);
    identities.table[3] = { 35, "E1" };
    auto first = Make();
    auto second = Make();
    // Set before the target, so that the first reading is already taken from the right channel.
    first->channel.Set(1);
    second->channel.Set(2);
    first->target.Set(3);
    second->target.Set(3);
    Settle();
    EXPECT_EQ(first->impl->deviceId, id);
    EXPECT_EQ(second->impl->deviceId, id);
    EXPECT_FLOAT_EQ(first->volume.Get(), -3.0f);
    EXPECT_FLOAT_EQ(second->volume.Get(), 5.0f);
    second->volume.Set(6.0f);
    Settle();
    EXPECT_FLOAT_EQ(*hal.GetInputVolume(id, 1), -3.0f);
    EXPECT_FLOAT_EQ(*hal.GetInputVolume(id, 2), 6.0f);
}

TEST_F(InputGain, SlowAudioLayerNeverHoldsTheMessageThread)
{
    auto gain = Make();
    gain->target.Set(7);
    Settle();
    ASSERT_TRUE(gain->available.Get());

    // The layer hangs on the next liveness read: ticks return at once and ask nothing more meanwhile.
    hal.Shut();
    hal.Modify(cardinoId, [](auto& d) { d.inputVolume[0] = 4.0f; });
    // Taken before the ticks. The first of the five starts a poll that is held at the gate and the
    // other four find it still out, so the count grows by 1, not 5.
    const int readsBefore = hal.aliveReads.load();
    for (int i = 0; i < 5; ++i)
        gain->timerCallback();
    // The user's set while the poll is out: the poll's reading is older and must not put 4 dB back.
    gain->volume.Set(-2.0f);
    EXPECT_FLOAT_EQ(gain->volume.Get(), -2.0f);
    hal.Open();
    Settle();
    // A tick that read the layer itself would sit at the gate until the safety net ran out, as
    // this same thread opens it only after the ticks have returned.
    EXPECT_FALSE(hal.timedOut.load()) << "a tick waited for the audio layer";
    EXPECT_EQ(hal.aliveReads.load() - readsBefore, 1) << "ticks while a poll is out ask nothing";
    EXPECT_FLOAT_EQ(gain->volume.Get(), -2.0f);
    EXPECT_FLOAT_EQ(*hal.GetInputVolume(cardinoId, 0), -2.0f);

    // The next poll reads the device again.
    hal.Modify(cardinoId, [](auto& d) { d.inputVolume[0] = 1.0f; });
    gain->timerCallback();
    Settle();
    EXPECT_FLOAT_EQ(gain->volume.Get(), 1.0f);

    // An object deleted while its poll hangs: the poll finds it gone.
    hal.Shut();
    gain->timerCallback();
    // The gate is opened from a second thread, so the deletion and the release of the held poll
    // may fall in either order, and a deletion that waited for the poll could still finish.
    std::thread opener([this] { hal.Open(); });
    gain.reset();
    opener.join();
    // Lets the released poll end and its result arrive with the object gone, while the fixture's
    // layer is still alive.
    Settle();
    EXPECT_FALSE(hal.timedOut.load());
}

TEST_F(InputGain, SystemInputDeviceNeverFindsADevice)
{
    SystemInputDevice device(hal);
    // The UID is that of the fake device in the layer, so a search would have found it. The object
    // still reports neither available nor alive, and its volume writes nothing; only its timer
    // follows the uid.
    device.uid.Set(GetCoreAudioDeviceUID(21, "A1B2C3D4"));
    EXPECT_TRUE(device.isTimerRunning());
    device.timerCallback();
    EXPECT_FALSE(device.available.Get());
    EXPECT_FALSE(device.alive.Get());
    device.volume.Set(2.0f);
    EXPECT_TRUE(hal.VolumeWrites().empty());
    device.uid.Set("");
    EXPECT_FALSE(device.isTimerRunning());
}

} // namespace
