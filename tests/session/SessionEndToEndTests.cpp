// One Embrelo's second input from plug to saved file: the session on the real mixer and the shipped device
// classes, the microphone simulated on the HID bus. The channel is added and bound, its headphone-mix level
// reaches the microphone's direct monitor as a byte on the wire, unplugging mutes it everywhere, replugging
// binds it again, and the session file it leaves is the golden one.

#include "MixerSessionFixture.h"
#include "mixer/MixerNeighbours.h"
#include "devices/models/Embrelo.h"
#include "session/MixerSessionAdapter.h"
#include "session/SessionFile.h"
#include "sim/SimulatedUsbMicrophone.h"
#include "support/Fixtures.h"

namespace plexo::test {

class SessionEndToEnd : public MixerSessionTest
{
protected:
    static constexpr std::uint16_t kProduct = 35;
    static constexpr std::uint8_t kSettingsReport = 10;
    static constexpr std::uint8_t kSecondLevelCommand = 6;
    inline static const std::string kSerial = "E2E1";

    SessionEndToEnd() : real(neighbours.MakeMixer()), adapter(*real) { deviceObjects = nullptr; }
    ~SessionEndToEnd() override { session.reset(); }

    /** Plugs the microphone (again) and lets the session build its record; the test polls the object itself. */
    Session::Device& PlugEmbrelo()
    {
        rig.Plug(mic);
        auto& record = RecordOf(rig.TargetOf(*mic), BaseSessionInfo::Embrelo);
        auto* object = dynamic_cast<::Embrelo*>(record.device.get());
        EXPECT_NE(object, nullptr);
        if (object != nullptr)
        {
            object->stopTimer();
            object->SetClock(clock);
        }
        return record;
    }

    ::Embrelo& ObjectOf(Session::Device& record) { return dynamic_cast<::Embrelo&>(*record.device); }

    /** The values of the second-input level sets on the wire since the last clear. */
    std::vector<int> SecondLevelsSent() const
    {
        std::vector<int> out;
        for (const auto& r : mic->Requests(kSettingsReport))
            if (r.size() >= 3 && r[0] == kSecondLevelCommand && r[1] == 0)
                out.push_back(r[2]);
        return out;
    }

    bool MutedInEveryBus(MixerChannelTypePlexo t)
    {
        for (int m = 0; m < kNumMixes; ++m)
            if (!real->buses.at(MixTypePlexo(m))->FindStrip(t)->GetMuteValue())
                return false;
        return true;
    }

    MixerNeighbours neighbours { 64 };
    std::unique_ptr<Mixer> real;
    MixerSessionAdapter adapter;
    std::shared_ptr<sim::SimulatedUsbMicrophone> mic = std::make_shared<sim::SimulatedUsbMicrophone>(kProduct, kSerial);
};

TEST_F(SessionEndToEnd, EmbreloSecondInputFromPlugToSavedFile)
{
    Make(adapter);
    plugged.push_back(mic); // unplugged at the end
    auto* record = &PlugEmbrelo();
    const int target = rig.TargetOf(*mic);

    // Added and bound: the first free slot, the first strip position, the device's first headphone output.
    session->AddChannel(CUID(target, BaseSessionInfo::Embrelo, 2));
    auto& c = session->audioDeviceChannels[0];
    ASSERT_EQ(c.uid.Get(), CUID(target, BaseSessionInfo::Embrelo, 2));
    EXPECT_EQ(c.name.Get(), juce::String("Embrelo 2"));
    EXPECT_EQ(c.position.Get(), 0);
    EXPECT_EQ(c.headphoneIndex.Get(), 0);
    MakeAudioReady(kProduct, kSerial, *record);
    Tick();
    ASSERT_TRUE(c.connected.Get());
    EXPECT_FALSE(MutedInEveryBus(c.mixerChannelType));

    // Levels in the mix the headphone output follows reach the second input's direct monitor, announced even
    // when unchanged, and the next poll sends the byte: round((min(6, dB) + 60) / 66 * 100).
    ASSERT_EQ(session->headphoneMix.Get(), kMix1);
    struct Move
    {
        float db;
        int byte;
    };
    const Move moves[] = { { -30.0f, 45 }, { 12.0f, 100 }, { -70.0f, 0 }, { -6.0f, 82 } };
    for (const auto& move : moves)
    {
        int announced = 0;
        sigslot::scoped_connection watch =
            record->inputControl2.level.Changed.connect([&](const std::uint8_t&) { ++announced; });
        mic->ClearOutputReports();
        c.mixes[1].outputLevelDB.Set(move.db);
        EXPECT_EQ(int(record->inputControl2.level.Get()), move.byte) << move.db;
        EXPECT_EQ(announced, 1) << move.db;
        EXPECT_EQ(int(record->inputControl.level.Get()), 0) << "the first input's monitor stays";
        ObjectOf(*record).Poll();
        EXPECT_EQ(SecondLevelsSent(), std::vector<int> { move.byte }) << move.db;
    }
    EXPECT_EQ(mic->Setting(kSecondLevelCommand), 82);

    // Unplugged: unbound at the next tick and muted in all seven buses.
    rig.Unplug(mic);
    hal.RemoveDevice(hal.TranslateUIDToDevice(GetCoreAudioDeviceUID(kProduct, kSerial)));
    Tick();
    EXPECT_FALSE(c.connected.Get());
    EXPECT_TRUE(MutedInEveryBus(c.mixerChannelType));
    EXPECT_EQ(c.uid.Get(), CUID(target, BaseSessionInfo::Embrelo, 2)) << "the channel keeps its device";

    // Replugged: the same target, bound again, the monitor level sent once more.
    mic->ClearOutputReports();
    record = &PlugEmbrelo();
    EXPECT_EQ(rig.TargetOf(*mic), target);
    MakeAudioReady(kProduct, kSerial, *record);
    Tick();
    ASSERT_TRUE(c.connected.Get());
    EXPECT_FALSE(MutedInEveryBus(c.mixerChannelType));
    EXPECT_EQ(int(record->inputControl2.level.Get()), 82);
    EXPECT_FLOAT_EQ(c.mixes[1].outputLevelDB.Get(), -6.0f);
    Tick();
    EXPECT_FALSE(session->IsBindingTimerRunning());

    session->SaveSession();
    juce::MemoryBlock saved, golden;
    ASSERT_TRUE(GetSessionFilePath().loadFileAsData(saved));
    ASSERT_TRUE(Fixture("session/e2e.rus").loadFileAsData(golden));
    EXPECT_TRUE(saved == golden) << GetSessionFilePath().loadFileAsString();
}

} // namespace plexo::test
