// The engine's reactions: recorder track names and channels, latency, compression and the record state.

#include "EngineTestSupport.h"

#include "app/Translations.h"

using namespace plexo::test;

namespace {

struct ReactionsRig : EngineRig
{
    ReactionsRig()
    {
        plexo::InstallTranslationTable();
        Build();
    }
    ~ReactionsRig() { plexo::RemoveTranslationTable(); }

    auto& Channel(int i) { return engine->session->audioDeviceChannels[static_cast<size_t>(i)]; }
    MultiTrackRecorder::Track& Track(int i) { return engine->recorder->GetTrack(i); }

    void Bind(int slot, const juce::String& name, int position, bool nonTalo, uint32_t bitmap = 1)
    {
        auto& c = Channel(slot);
        c.uid.Set({ { 10 + slot, nonTalo ? BaseSessionInfo::None : BaseSessionInfo::Cardino }, bitmap });
        c.isNonTaloDevice.Set(nonTalo);
        c.position.Set(position);
        c.name.Set(name);
    }
};

} // namespace

TEST(EngineReactions, TracksAreNamedByKindAndPosition)
{
    ReactionsRig rig;
    rig.settings.recording.Set(ApplicationSettings::multitrack);
    rig.Bind(1, "Anna", 1, false);
    rig.Bind(2, "Laptop", 2, true);
    rig.Bind(3, "Ben", 3, false);
    rig.engine->NameRecordingTracks();

    EXPECT_EQ(rig.Track(1).name.Get(), "Anna Mic1");
    EXPECT_EQ(rig.Track(3).name.Get(), "Ben Mic2");
    EXPECT_EQ(rig.Track(2).name.Get(), "Laptop Audio Device1");
    EXPECT_TRUE(rig.Track(1).enabled.Get());
    EXPECT_FALSE(rig.Track(0).enabled.Get()); // holds no device
    EXPECT_EQ(rig.Track(7).name.Get(), "StereoMix");

    rig.Channel(1).name.Set("Carla"); // a rename reaches the track at once
    EXPECT_EQ(rig.Track(1).name.Get(), "Carla Mic1");

    // The default name of another maker's channel is stored as a key and named in words.
    rig.Channel(2).name.Set("AUDIO_DEVICE");
    EXPECT_EQ(rig.Track(2).name.Get(), "Audio Device Audio Device1");
}

TEST(EngineReactions, StereoRecordingEnablesOnlyTheMixTrack)
{
    ReactionsRig rig;
    rig.settings.recording.Set(ApplicationSettings::stereo);
    rig.Bind(0, "Anna", 0, false);
    rig.engine->session->virtualChannels[0].uid.Set({ { 4, BaseSessionInfo::None }, 1 });
    rig.engine->NameRecordingTracks();
    for (int t = 0; t < 7; ++t)
        EXPECT_FALSE(rig.Track(t).enabled.Get()) << t;
    EXPECT_TRUE(rig.Track(7).enabled.Get());
    EXPECT_EQ(rig.Track(0).name.Get(), "Anna Mic1");

    rig.settings.recording.Set(ApplicationSettings::multitrack);
    EXPECT_TRUE(rig.Track(0).enabled.Get());
    EXPECT_TRUE(rig.Track(4).enabled.Get());
    EXPECT_EQ(rig.Track(4).name.Get(), "System");
}

TEST(EngineReactions, ChannelCountsFollowTheBitmap)
{
    ReactionsRig rig;
    for (auto [bitmap, channels] : { std::pair { 0u, 1u }, std::pair { 1u, 1u }, std::pair { 0b110u, 2u },
                                     std::pair { 0b111u, 2u } })
    {
        rig.Bind(0, "Anna", 0, false, bitmap);
        rig.engine->NameRecordingTracks();
        EXPECT_EQ(rig.Track(0).numChannels.Get(), channels) << bitmap;
    }
}

TEST(EngineReactions, WithoutSystemOrVirtualChannelTheirTracksAreOffAndUnnamed)
{
    ReactionsRig rig;
    rig.settings.recording.Set(ApplicationSettings::multitrack);
    for (int t : { 4, 5 })
    {
        EXPECT_FALSE(rig.Track(t).enabled.Get());
        EXPECT_EQ(rig.Track(t).name.Get(), "");
        EXPECT_EQ(rig.Track(t).numChannels.Get(), 2u);
    }
}

TEST(EngineReactions, LatencyAppliesOnlyAnOfferedSize)
{
    {
        ReactionsRig rig; // opens with 128 (low latency)
        rig.settings.latency.Set(ApplicationSettings::ultraLow);
        EXPECT_EQ(rig.engine->deviceManager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 64);
        EXPECT_EQ(rig.engine->audioSettings->blockSize.Get(), 64u);
        EXPECT_EQ(rig.Track(3).bufferSize.Get(), 64u);
    }
    {
        EngineRig rig;
        rig.script.bufferSizes = { 128, 256 };
        rig.Build();
        rig.settings.latency.Set(ApplicationSettings::ultraLow);
        EXPECT_EQ(rig.engine->deviceManager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 128);
    }
}

TEST(EngineReactions, CompressionChoosesTheExtension)
{
    ReactionsRig rig;
    EXPECT_EQ(rig.engine->recorder->extension.Get(), ".wav");
    rig.settings.compression.Set(ApplicationSettings::mp3);
    EXPECT_EQ(rig.engine->recorder->extension.Get(), ".mp3");
    rig.settings.compression.Set(static_cast<ApplicationSettings::CompressionType>(7));
    EXPECT_EQ(rig.engine->recorder->extension.Get(), ".wav");
}

TEST(EngineReactions, StoppingARecordingCountsItOnce)
{
    ReactionsRig rig;
    auto& state = rig.engine->recorder->state;
    const auto before = rig.engine->session->numTotalRecordings.Get();
    state.Set(MultiTrackRecorder::Recording);
    EXPECT_EQ(rig.engine->session->numTotalRecordings.Get(), before);
    state.Set(MultiTrackRecorder::Stopped);
    EXPECT_EQ(rig.engine->session->numTotalRecordings.Get(), before + 1u);
}

TEST(EngineReactions, ChangesDuringARecordingApplyAtStop)
{
    ReactionsRig rig;
    rig.settings.recording.Set(ApplicationSettings::multitrack);
    rig.Bind(0, "Anna", 0, false);
    auto& state = rig.engine->recorder->state;
    state.Set(MultiTrackRecorder::Recording);

    rig.settings.recording.Set(ApplicationSettings::stereo);
    rig.Channel(0).name.Set("Dora");
    rig.settings.compression.Set(ApplicationSettings::mp3);
    EXPECT_TRUE(rig.Track(0).enabled.Get());
    EXPECT_EQ(rig.Track(0).name.Get(), "Anna Mic1");
    EXPECT_EQ(rig.engine->recorder->extension.Get(), ".wav");

    state.Set(MultiTrackRecorder::Stopped);
    EXPECT_FALSE(rig.Track(0).enabled.Get());
    EXPECT_EQ(rig.Track(0).name.Get(), "Dora Mic1");
    EXPECT_EQ(rig.engine->recorder->extension.Get(), ".mp3");
}

TEST(EngineReactions, OutputDeviceRebuildsTheAggregateWithTheMonitor)
{
    ReactionsRig rig;
    rig.AddDevice("alsa:Monitor", "Monitor", 0, 2);
    rig.settings.outputDevice.Set("Monitor");
    ASSERT_EQ(rig.hal.CreatedAggregates().size(), 2u);
    EXPECT_EQ(rig.engine->aggregateConfig.monitorDeviceUID, "alsa:Monitor");
    EXPECT_EQ(rig.hal.CreatedAggregates().back().subDevices.back().uid, "alsa:Monitor");
}
