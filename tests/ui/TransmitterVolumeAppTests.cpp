// Transmitter volumes in the program a user runs: the namespace in the settings file reaches the engine's
// volume search, so the mass-storage switch finds a simulated transmitter's volume and a backup copies it.

#include "ApplicationEngineFixture.h"

#include "devices/hid/DeviceKey.h"
#include "devices/hid/KnownProducts.h"
#include "devices/models/FindDeviceVolume.h"
#include "devices/models/Wexo2BackUp.h"
#include "platform/volumes/FakeVolumeService.h"
#include "sim/SimulatedStorageTransmitter.h"
#include "sim/DeliveringClock.h"
#include "support/SteppingClock.h"

namespace plexo::test {
namespace {

constexpr const char* kNamespaceText = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

class TransmitterVolumeApp : public ApplicationEngineFixture
{
protected:
    // The fake volume service answers every free-space question, the first start's factory sounds' too:
    // room enough for them, as the user's disk has, so the start raises no disk-full box.
    TransmitterVolumeApp() { volumes.SetBytesFree(std::uint64_t { 1 } << 40); }

    TaloPlexoEngine::Services EngineServices() override
    {
        TaloPlexoEngine::Services s;
        s.hidBackend = &bus;
        s.clock = &waitClock;
        return s;
    }

    /** A settings file that holds only the namespace text. */
    void WriteNamespaceSetting(const juce::String& text)
    {
        ASSERT_TRUE(SettingsFile().getParentDirectory().createDirectory());
        juce::XmlElement root("PROPERTIES");
        auto* value = root.createNewChildElement("VALUE");
        value->setAttribute("name", "wirelessVolumeNamespace");
        value->setAttribute("val", text);
        ASSERT_TRUE(root.writeTo(SettingsFile()));
    }

    /** A Wexo II transmitter on the bus whose recordings volume mounts when mass storage is asked for. */
    std::shared_ptr<sim::SimulatedStorageTransmitter> PlugTransmitter()
    {
        volume.getChildFile("SYSTEM").createDirectory();
        volume.getChildFile("REC0001.WAV").replaceWithText("take one");
        auto tx = std::make_shared<sim::SimulatedStorageTransmitter>(41, "1A2B");
        tx->SetValue(0, { 80 });
        tx->SetReport15Value(0x1A2B);
        tx->SetVolume(volumes, { volume.getFullPathName(), "/dev/sdb1", "sdb1", 0x1A2B, 1048576000,
                                 *volumes::ParseVolumeNamespace(kNamespaceText), 0.0 });
        bus.Plug(tx);
        return tx;
    }

    int TargetOf(const sim::SimulatedStorageTransmitter& tx) const
    {
        const auto p = tx.Properties();
        return MakeDeviceKey(p.vendorId, p.productId, HidDevice::SerialText(p));
    }

    /** Waits for a condition while the session's and the jobs' time runs ahead of the wall clock. The time
        moves on only once the bus has delivered every answer that is due, so no wait for an answer the
        transmitter has given runs out while the bus thread has yet to run. */
    bool WaitFor(const std::function<bool()>& condition)
    {
        return RunMessageLoopUntil([&] {
            bus.WaitUntilDelivered(DeliveringClock::kDeliveryBoundMs);
            return clock.Advance(100.0), condition();
        });
    }

    SteppingClock clock { 1.0 };
    FakeHidBackend bus { clock };
    /** What the engine and the jobs wait with: `clock`, once the bus has delivered what is due. */
    DeliveringClock waitClock { bus, clock };
    volumes::FakeVolumeService volumes;
    volumes::ScopedVolumeService useVolumes { volumes };
    juce::File volume = root.getFile().getChildFile("media/Wireless");
};

TEST_F(TransmitterVolumeApp, TransmitterVolumeInTheApplication)
{
    WriteNamespaceSetting(kNamespaceText);
    auto tx = PlugTransmitter();
    auto& engine = Start();
    const int target = TargetOf(*tx);
    ASSERT_TRUE(RunMessageLoopUntil([&] { return !engine.session->FindDevice(GetSessionUID(41, target)).IsFree(); }));
    auto& record = engine.session->GetDevice(GetSessionUID(41, target));

    // The mass-storage switch finds the volume by the identifier the transmitter reports.
    record.wireless.massStorageState.Set(MassStorageSwitching);
    ASSERT_TRUE(WaitFor([&] { return record.wireless.massStoragePath.Get().isNotEmpty()
                                   || record.wireless.massStorageState.Get() == MassStorageFailed; }));
    EXPECT_EQ(record.wireless.massStoragePath.Get(), volume.getFullPathName());
    EXPECT_NE(record.wireless.massStorageState.Get(), MassStorageFailed);
    record.wireless.massStorageState.Set(MassStorageNormal);

    // The engine's backup finds the same volume and copies it to the user's desktop.
    int ended = -1;
    sigslot::scoped_connection end = engine.backUp->finished.connect([&](Wexo2BackUp::State s) { ended = s; });
    engine.backUp->SetClock(waitClock);
    ASSERT_TRUE(engine.backUp->Start(target));
    ASSERT_TRUE(WaitFor([&] { return ended >= 0; }));
    EXPECT_EQ(ended, Wexo2BackUp::Done);
    const auto copies = root.getFile().getChildFile("Desktop").findChildFiles(juce::File::findFiles, true,
                                                                               "REC0001.WAV");
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies[0].loadFileAsString(), "take one");
}

TEST_F(TransmitterVolumeApp, TransmitterVolumeWithAMalformedNamespaceIsNeverFound)
{
    WriteNamespaceSetting("not a namespace");
    volumes.AddFatMount(volume.getFullPathName(), "/dev/sdb1", "sdb1", 0x1A2B, 1048576000,
                        *volumes::ParseVolumeNamespace(kNamespaceText));
    ::testing::internal::CaptureStderr();
    Start();
    const auto said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("wirelessVolumeNamespace"), std::string::npos) << said;
    EXPECT_FALSE(volumes::GetVolumeNamespace().has_value());
    EXPECT_EQ(FindDeviceVolume("1a2b"), juce::String());
}

} // namespace
} // namespace plexo::test
