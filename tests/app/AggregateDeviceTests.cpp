// The aggregate device: which devices it joins for a session, the description the audio layer receives,
// the buffer size it opens with, and the channel layout read back from the running device.

#include "EngineTestSupport.h"

#include "Fixtures.h"
#include "app/AggregateDevice.h"
#include "devices/audio/FirmwareOfferNames.h"

using namespace plexo::test;

namespace {

/** The description as the fixtures hold it, one field a line. */
juce::String Describe(const plexo::AggregateDescription& d)
{
    // Sub-devices are written in the order of the description, so comparing the texts also checks
    // their order.
    juce::String text;
    text << "name " << d.name << "\n"
         << "uid " << d.uid << "\n";
    for (const auto& s : d.subDevices)
        text << "subdevice " << s.uid << " drift " << (s.driftCompensation ? 1 : 0) << " quality " << s.driftQuality
             << "\n";
    text << "master " << d.masterUID << "\n"
         << "private " << (d.isPrivate ? 1 : 0) << "\n";
    return text;
}

juce::String Expected(const juce::String& name)
{
    // The whole text is compared, so a fixture must match Describe line for line, down to the last
    // newline.
    return Fixture("aggregate/" + name + ".txt").loadFileAsString();
}

// Bit n of the bitmap selects the device's input n, counted from 0: 0b10 is the second input
// alone, 0b11 the first two.
ChannelUID Channel(int comms, BaseSessionInfo::Type type, uint32_t bitmap)
{
    ChannelUID uid;
    uid.sessionUID = { comms, type };
    uid.inputChannelBitmap = bitmap;
    return uid;
}

// Needs a built engine, because it writes into the session's channel slots. The tests follow it
// with Rebuild, which announces the change and reads the resulting description.
void BindMaker(TaloPlexoEngine& engine, int slot, const ChannelUID& uid, uint16_t product, const char* serial,
               int headphone)
{
    auto& c = engine.session->audioDeviceChannels[static_cast<size_t>(slot)];
    c.uid.Set(uid);
    c.product.Set(product);
    c.sn.Set(serial);
    c.headphoneIndex.Set(headphone);
}

/** The description of the last aggregate the engine created, after the session changed. */
juce::String Rebuild(EngineRig& rig)
{
    // The list of created aggregates still holds the one from Build, so the last entry is taken. A
    // change that creates none would therefore return the earlier description.
    rig.engine->session->AudioDevicesChanged();
    const auto created = rig.hal.CreatedAggregates();
    return created.empty() ? juce::String() : Describe(created.back());
}

} // namespace

TEST(AggregateDevice, VirtualDevicesOnly)
{
    EngineRig rig;
    rig.Build();
    // An assertion rather than an expectation, since back() on an empty list is undefined.
    ASSERT_EQ(rig.hal.CreatedAggregates().size(), 1u);
    EXPECT_EQ(Describe(rig.hal.CreatedAggregates().back()), Expected("virtual-only"));
}

TEST(AggregateDevice, NothingToJoinDestroysTheOldDeviceAndCreatesNone)
{
    EngineRig rig;
    rig.Build();
    // Saved first, because the change resets the configuration's id to kNoAudioObject and the
    // destroyed device could no longer be named.
    const auto old = rig.engine->aggregateConfig.deviceId;
    rig.RemoveVirtualDevices();
    rig.engine->session->AudioDevicesChanged();
    // The single creation is the one made by Build; a second would mean that an aggregate was made
    // from nothing.
    EXPECT_EQ(rig.hal.CreatedAggregates().size(), 1u);
    EXPECT_EQ(rig.hal.DestroyedAggregates(), std::vector<AudioObjectID> { old });
    EXPECT_EQ(rig.engine->aggregateConfig.deviceId, plexo::kNoAudioObject);
    EXPECT_EQ(rig.engine->deviceManager.getCurrentAudioDevice(), nullptr);
}

TEST(AggregateDevice, SessionContents)
{
    struct Case
    {
        const char* fixture;
        // Runs after Build, on a rig of its own, so it can reach the engine's session.
        std::function<void(EngineRig&)> arrange;
    };
    const std::vector<Case> cases {
        { "two-channels-one-device",
          [](EngineRig& rig) {
              // Two channels of one session share the device "C1": the first takes input 0 and
              // headphone 0, the second input 1 and headphone 1.
              rig.AddDevice(MakerUID(21, "C1"), "TALO Cardino", 2, 2);
              BindMaker(*rig.engine, 0, Channel(7, BaseSessionInfo::Cardino, 0b01), 21, "C1", 0);
              BindMaker(*rig.engine, 1, Channel(7, BaseSessionInfo::Cardino, 0b10), 21, "C1", 1);
          } },
        { "quillon-left-out",
          [](EngineRig& rig) {
              rig.AddDevice(MakerUID(56, "Q1"), "Quillon", 2, 2);
              BindMaker(*rig.engine, 0, Channel(9, BaseSessionInfo::None, 0b01), 56, "Q1", 0);
          } },
        { "absent-maker-device-keeps-its-place",
          [](EngineRig& rig) { BindMaker(*rig.engine, 2, Channel(4, BaseSessionInfo::Cardino, 0b01), 21, "C9", -1); } },
        { "monitor-also-bound",
          [](EngineRig& rig) {
              // The same speakers are asked for twice, by UID as a bound channel and by name as
              // the chosen output device.
              rig.AddDevice("alsa:Speakers", "Studio Speakers", 2, 2);
              auto& c = rig.engine->session->audioDeviceChannels[0];
              c.uid.Set(Channel(11, BaseSessionInfo::None, 0b11));
              c.isNonTaloDevice.Set(true);
              c.nonTaloDeviceUID.Set("alsa:Speakers");
              rig.settings.outputDevice.Set("Studio Speakers");
          } },
        { "both-virtual-channels",
          [](EngineRig& rig) {
              rig.engine->session->virtualChannels[0].uid.Set(Channel(4, BaseSessionInfo::None, 1));
              rig.engine->session->virtualChannels[1].uid.Set(Channel(5, BaseSessionInfo::None, 1));
          } },
    };
    for (const auto& c : cases)
    {
        // All cases share one expectation, so the trace puts the fixture's name into a failure
        // message.
        SCOPED_TRACE(c.fixture);
        EngineRig rig;
        rig.Build();
        // Each case gets a fresh rig, so no binding or added device carries over into the next.
        c.arrange(rig);
        EXPECT_EQ(Rebuild(rig), Expected(c.fixture));
    }
}

TEST(AggregateDevice, LatencyChoosesTheBufferSizeItOpensWith)
{
    for (auto [latency, size] : { std::pair { ApplicationSettings::ultraLow, 64 }, std::pair { ApplicationSettings::low, 128 } })
    {
        EngineRig rig;
        // Set before Build, because that is when the device is opened and its buffer size chosen.
        rig.settings.latency.Set(latency);
        rig.Build();
        auto* device = rig.engine->deviceManager.getCurrentAudioDevice();
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->getCurrentBufferSizeSamples(), size);
        // The engine's own block size must agree with the size the device really opened with.
        EXPECT_EQ(rig.engine->audioSettings->blockSize.Get(), static_cast<unsigned long>(size));
    }
}

TEST(AggregateDevice, BaseVirtualDeviceBecomesDefaultOnlyAtTheFirstCreation)
{
    EngineRig rig;
    // A second output is present from the start, so the user has something other than the base
    // virtual device to pick later.
    const auto speakers = rig.AddDevice("alsa:PCH", "Speakers", 2, 2);
    rig.Build();
    const auto base = rig.hal.TranslateUIDToDevice(plexo::kVirtualDriverBaseUID);
    EXPECT_EQ(rig.hal.GetDefaultDevice(plexo::AudioScope::output), base);

    rig.hal.SetDefaults(speakers, speakers); // the user picks another device meanwhile
    rig.engine->session->AudioDevicesChanged();
    // Shows that the session change did build another aggregate; without this, an unchanged
    // default could simply mean that nothing had happened.
    EXPECT_EQ(rig.hal.CreatedAggregates().size(), 2u);
    EXPECT_EQ(rig.hal.GetDefaultDevice(plexo::AudioScope::output), speakers);
}

TEST(AggregateDevice, ReadsTheLayoutBack)
{
    // No engine here: the steps run directly against the fake audio layer, in the order choose,
    // describe and create, then read the layout back.
    plexo::FakeAudioHal hal;
    for (const auto& v : plexo::VirtualAudioDevices())
    {
        plexo::FakeAudioHal::Device d { v.uid, v.name, {}, {} };
        // A direction without channels stays an empty stream list instead of holding a stream of 0
        // channels.
        if (v.inputs > 0)
            d.inputStreams = { v.inputs };
        if (v.outputs > 0)
            d.outputStreams = { v.outputs };
        hal.AddDevice(d);
    }
    const auto cardinoUID = MakerUID(21, "C1");
    hal.AddDevice({ cardinoUID, "TALO Cardino", { 4 }, { 2 } });
    hal.AddDevice({ "alsa:Monitor", "Monitor", {}, { 2 } });

    plexo::AggregateRequest request;
    request.channels[0].uid = Channel(7, BaseSessionInfo::Cardino, 0b0110);
    request.channels[0].deviceUID = cardinoUID;
    request.channels[0].headphoneIndex = 2;
    request.wantVirtual4 = request.wantVirtual5 = true;
    request.outputDevice = "Monitor";

    AudioDeviceConfig config;
    plexo::ChooseAggregateSubDevices(hal, request, config);
    // The bound device comes first, then the virtual devices, then the monitor. The channel
    // indices expected below follow from this order.
    const std::vector<juce::String> order { cardinoUID, "TaloPlexoAudioDevice_UID_4", "TaloPlexoAudioDevice_UID_5",
                                            "TaloPlexoAudioDevice_UID_6", "TaloPlexoAudioDevice_UID",
                                            "TaloPlexoAudioDevice_UID_2", "TaloPlexoAudioDevice_UID_3", "alsa:Monitor" };
    EXPECT_EQ(config.subDeviceUIDs, order);
    // Six virtual devices are joined, but each direction counts only five pairs: the one ending in
    // 6 adds no inputs and the one ending in 3 no outputs. That makes 4 + 10 = 14 inputs and 2 +
    // 10 + 2 = 14 outputs.
    EXPECT_EQ(config.inputChannelsNeeded, 4 + 2 * 5);
    EXPECT_EQ(config.outputChannelsNeeded, 2 + 2 * 5 + 2);

    config.deviceId = hal.CreateAggregateDevice(plexo::DescribeAggregate(config));
    // The layout is read from the created device, so without a valid id the checks below would
    // mean nothing.
    ASSERT_NE(config.deviceId, plexo::kNoAudioObject);
    plexo::ReadAggregateLayout(hal, request, plexo::FirmwareOfferNames(), config);

    // Key 0 is the bound channel, 4 to 6 are the virtual devices with those numbers in their UIDs,
    // and 7 is the monitor. at() throws for a missing key, so an absent channel cannot pass as an
    // empty one.
    auto layout = [&config](int key) { return config.channels.at(key); };
    // Bitmap 0b0110: the device's second and third inputs; its outputs are headphone pair 2.
    EXPECT_EQ(layout(0).inputs, (std::vector<int> { 1, 2 }));
    EXPECT_EQ(layout(0).outputs, (std::vector<int> { 0, 1 }));
    EXPECT_EQ(layout(0).headphoneIndex, 2);
    // The virtual block after the device's 4 inputs and 2 outputs.
    EXPECT_EQ(layout(4).inputs, (std::vector<int> { 4, 5 }));
    EXPECT_EQ(layout(4).outputs, (std::vector<int> { 2, 3 }));
    EXPECT_EQ(layout(5).inputs, (std::vector<int> { 6, 7 }));
    EXPECT_EQ(layout(5).outputs, (std::vector<int> { 4, 5 }));
    EXPECT_TRUE(layout(6).inputs.empty());
    EXPECT_EQ(layout(6).outputs, (std::vector<int> { 6, 7 }));
    // The monitor after the base and second virtual devices' two outputs each.
    EXPECT_EQ(layout(7).outputs, (std::vector<int> { 12, 13 }));
    // One bit per key: bits 0, 4, 5, 6 and 7 are set, while 1 to 3 stay clear because no channel
    // was requested there.
    EXPECT_EQ(config.configuredKeys, 0b11110001u);
}

TEST(AggregateDevice, SiblingsShareTheFirstChannelsOutputs)
{
    plexo::FakeAudioHal hal;
    const auto uid = MakerUID(21, "C1");
    hal.AddDevice({ uid, "TALO Cardino", { 2 }, { 2 } });
    plexo::AggregateRequest request;
    for (int k : { 0, 1 })
    {
        // Same session and same device, but different inputs: bit 0 for the first channel, bit 1
        // for the second. This is what makes them siblings.
        request.channels[static_cast<size_t>(k)].uid = Channel(7, BaseSessionInfo::Cardino, k == 0 ? 0b01u : 0b10u);
        request.channels[static_cast<size_t>(k)].deviceUID = uid;
        request.channels[static_cast<size_t>(k)].headphoneIndex = k;
    }
    AudioDeviceConfig config;
    plexo::ChooseAggregateSubDevices(hal, request, config);
    config.deviceId = hal.CreateAggregateDevice(plexo::DescribeAggregate(config));
    plexo::ReadAggregateLayout(hal, request, plexo::FirmwareOfferNames(), config);

    EXPECT_EQ(config.channels.at(0).outputs, (std::vector<int> { 0, 1 }));
    EXPECT_EQ(config.channels.at(1).inputs, (std::vector<int> { 1 }));
    // The device has one output pair and the first channel holds it, so the second gets none, and
    // its headphone index becomes −1 although 1 was requested.
    EXPECT_TRUE(config.channels.at(1).outputs.empty());
    EXPECT_EQ(config.channels.at(1).headphoneIndex, -1);
    // The entry is kept under the first channel's key and lists the other one.
    EXPECT_EQ(config.siblings.at(0), (std::vector<int> { 1 }));
}

TEST(AggregateDevice, LayoutIndicesBeyondTheOpenDeviceAreDropped)
{
    AudioDeviceConfig config;
    // The arguments after the key are first input, first output, input count, output count and
    // headphone index. Key 0 thus starts with inputs 1, 2 and outputs 2, 3; key 6 has no inputs
    // and outputs 3, 4.
    config.SetChannel(0, 1, 2, 2, 2, 0);
    config.SetChannel(6, 0, 3, 0, 2, -1);
    // With 2 inputs and 4 outputs open, the highest valid indices are 1 and 3. Input 2 of key 0
    // and output 4 of key 6 go, and the remaining indices keep their values.
    plexo::LimitLayoutToChannels(config, 2, 4);
    EXPECT_EQ(config.channels.at(0).inputs, (std::vector<int> { 1 }));
    EXPECT_EQ(config.channels.at(0).outputs, (std::vector<int> { 2, 3 }));
    EXPECT_TRUE(config.channels.at(6).outputs == (std::vector<int> { 3 }));
}
