// The engine the program runs, built by the application's own start-up: what a new user meets.

#include "ApplicationEngineFixture.h"

#include "platform/audio/LinuxAudioHal.h"
#include "platform/audio/VirtualAudioDriver.h"
#include "session/PadsFile.h"

#include <memory>

namespace plexo::test {
namespace {

using ApplicationEngine = ApplicationEngineFixture;

TEST_F(ApplicationEngine, EngineAsTheApplicationBuildsIt)
{
    auto& engine = Start();
    const auto& palette = KadraPads::PaletteTable(false);

    // The pads: every pad in its palette colour, the palette there to pick from, the factory sounds on pads
    // 0 to 7 without touching their colours.
    EXPECT_EQ(engine.kadraPads->palette.Get(), palette);
    for (int i = 0; i < KadraPads::numPads; ++i)
        EXPECT_EQ(engine.kadraPads->GetPad(i).colour.Get(), palette[size_t(i % KadraPads::paletteSize)]) << "pad " << i;
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(engine.kadraPads->GetPad(i).mode.Get(), KadraPad::ModeType::Sound) << "pad " << i;
        EXPECT_TRUE(juce::File(engine.kadraPads->GetPad(i).soundPath.Get()).existsAsFile()) << "pad " << i;
    }

    // The engine's own flags at the end of its construction.
    EXPECT_TRUE(engine.enabled.Get());
    EXPECT_TRUE(engine.soundPads->enabled.Get());
    EXPECT_TRUE(engine.effectsPads->enabled.Get());
    EXPECT_TRUE(engine.backgroundThread->isThreadRunning());
    EXPECT_TRUE(engine.documentsFolder.isDirectory());

    // The devices the aggregate opens for a user with nothing bound: the virtual driver's stream pair, on the
    // system's own audio layer, running.
    EXPECT_EQ(engine.aggregateConfig.subDeviceUIDs,
              (std::vector<juce::String> { "TaloPlexoAudioDevice_UID_6", "TaloPlexoAudioDevice_UID_3" }));
    auto* device = engine.deviceManager.getCurrentAudioDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getName(), "TALO Plexo");
    EXPECT_TRUE(device->isPlaying());
    EXPECT_EQ(device->getCurrentBufferSizeSamples(), TaloPlexoEngine::BufferSizeFor(app->GetSettings()->latency.Get()));
    EXPECT_NE(engine.aggregateConfig.configuredKeys & (1u << 6), 0u) << "the stream output is laid out";
    // The device lists, and the session that finds its devices' inputs through them, read that same layer.
    EXPECT_NE(dynamic_cast<LinuxAudioHal*>(&engine.audioIODevices->Hal()), nullptr);

    // What quitting leaves: the pads file holds the colours the user saw.
    app->shutdown();
    auto saved = std::make_unique<KadraPadsData>();
    ASSERT_TRUE(ReadPadsFile(SoundsFolder().getChildFile("TALO Plexo.pads"), *saved));
    for (size_t i = 0; i < saved->size(); ++i)
        EXPECT_EQ((*saved)[i].colour, palette[i % KadraPads::paletteSize].getARGB()) << "pad " << i;
    app.reset();
}

} // namespace
} // namespace plexo::test
