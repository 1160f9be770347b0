// The pads and the recorder in real time, on the threads the engine gives them. The engine's device is paced
// as a sound card paces it, or by the program's software block clock with its quiet bursts; 64 pads are
// loaded with real sounds and 1, 8 or 64 of them start from silence at once, beside a recording and an export
// or alone. Every started sound must reach the mix from its first sample to its last, with no hole; a 60 s
// recording beside playing pads and an export must hold every sample of the mix.

#include "RealTimePadsSupport.h"
#include "WithoutRights.h"

#include "core/ThreadPriority.h"

#include <cstdio>

namespace plexo::test {
namespace {

struct Row
{
    bool software;
    int playing;
    bool beside;
};

/** A long stereo WAV for an export to chew on while the pads play. */
juce::File ExportSource(const juce::File& folder, double seconds)
{
    const auto file = folder.getChildFile("to export.wav");
    juce::WavAudioFormat wav;
    auto out = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(out.get(), 48000.0, 2, 24, {}, 0));
    out.release();
    juce::Random random(3);
    juce::AudioBuffer<float> data(2, 48000);
    for (int s = 0; s < static_cast<int>(seconds); ++s)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < data.getNumSamples(); ++i)
                data.setSample(ch, i, (random.nextFloat() - 0.5f) * 0.5f);
        writer->writeFromAudioSampleBuffer(data, 0, data.getNumSamples());
    }
    return file;
}

/** Keeps an export running on the engine's background thread: a normalised MP3 of a long file, again each
    time one ends. Message thread. */
class BusyExporter
{
public:
    BusyExporter(TaloPlexoEngine& e, const juce::File& source, const juce::File& folder)
        : engine(e), item { juce::StringArray(source.getFullPathName()), folder.getChildFile("export").getFullPathName(), true }
    {
        AudioExporter::ExportSettings settings;
        settings.extension = ".mp3";
        settings.sampleRate = 48000.0;
        settings.kbps = 192;
        settings.lufs = -16;
        engine.exporter->settings.Set(settings);
        done = engine.exporter->finished.connect([this](AudioExporter::State) {
            ++finished;
            if (running)
                juce::MessageManager::callAsync([this, alive = token] {
                    if (*alive && running)
                        engine.exporter->Export({ item });
                });
        });
        engine.exporter->Export({ item });
    }
    ~BusyExporter()
    {
        running = false;
        *token = false;
        engine.exporter->CancelNow();
        RunMessageLoopFor(50);
    }

    int finished = 0;

private:
    TaloPlexoEngine& engine;
    AudioExporter::ExportItem item;
    bool running = true;
    std::shared_ptr<bool> token = std::make_shared<bool>(true);
    sigslot::scoped_connection done;
};

/** The rows: 1, 8 and 64 pads started from silence at once, alone and beside a recording and an export, on a
    card's thread and on the software clock. Every sound must reach the mix whole. */
void ExpectEveryStartFromSilenceWhole(int block)
{
    EngineRig rig;
    auto* device = BuildWithSoundsChannel(rig, block == 64 ? ApplicationSettings::ultraLow : ApplicationSettings::low);
    ASSERT_NE(device, nullptr);
    auto& engine = *rig.engine;
    ASSERT_TRUE(device->isPlaying());
    ASSERT_EQ(device->getCurrentBufferSizeSamples(), block);
    ASSERT_EQ(engine.kadraPads->range.Get().padCount, KadraPads::numPads);

    TempFolder files;
    LoadedPads loaded(engine, files.Get());
    EXPECT_GT(loaded.factorySounds, 0) << "factory sounds among the pads";
    const auto source = ExportSource(files.Get(), 120.0);
    ASSERT_TRUE(WaitForPadsPrimed(engine, block));

    const Row rows[] = {
        { false, 1, false }, { false, 8, false }, { false, 64, false },
        { false, 1, true },  { false, 8, true },  { false, 64, true },
        { true, 1, false },  { true, 8, false },  { true, 64, false },
        { true, 1, true },   { true, 8, true },   { true, 64, true },
    };
    int firstPad = 0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << block << "-sample blocks, " << (row.software ? "software" : "steady")
                                        << " clock, " << row.playing << " playing"
                                        << (row.beside ? ", beside a recording and an export" : ""));
        ASSERT_TRUE(WaitForPadsPrimed(engine, block)); // each start is from silence, the pads at rest
        std::unique_ptr<BusyExporter> exporter;
        if (row.beside)
        {
            engine.recorder->Start();
            ASSERT_EQ(engine.recorder->state.Get(), MultiTrackRecorder::Recording);
            exporter = std::make_unique<BusyExporter>(engine, source, files.Get());
        }
        BlockPacer pacer(*device, row.software);
        RunMessageLoopFor(row.software ? 100 : 30); // quiet: the software clock runs in bursts when they start

        std::vector<int> pads;
        for (int k = 0; k < row.playing; ++k)
            pads.push_back((firstPad + k * (KadraPads::numPads / row.playing)) % KadraPads::numPads);
        firstPad = (firstPad + 1) % KadraPads::numPads;
        for (int p : pads)
        {
            engine.soundPads->GetPlayer(p).ClearDeliveryCounts();
            engine.soundPads->GetPlayer(p).GetFileStream().ClearStepTimes();
        }
        const auto started = std::chrono::steady_clock::now();
        for (int p : pads)
            engine.kadraPads->GetPad(p).active.Set(true);
        const bool ended = RunMessageLoopUntil([&] {
            for (int p : pads)
                if (engine.kadraPads->GetPad(p).active.Get())
                    return false;
            return true;
        });
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_TRUE(ended) << "every sound ends";

        uint64_t holes = 0, startWaits = 0;
        int64_t lowest = -1, longestStepUs = 0, longestLockWaitUs = 0, longestGapUs = 0;
        for (int p : pads)
        {
            const auto& player = engine.soundPads->GetPlayer(p);
            const auto& d = player.GetDelivery();
            // Where a read-ahead lost its time, should one fall behind: in its reads, waiting for its lock, or
            // not run at all between two steps.
            const auto& times = player.GetFileStream().GetStepTimes();
            longestStepUs = std::max<int64_t>(longestStepUs, times.longestStepUs.load());
            longestLockWaitUs = std::max<int64_t>(longestLockWaitUs, times.longestLockWaitUs.load());
            longestGapUs = std::max<int64_t>(longestGapUs, times.longestGapUs.load());
            holes += d.holes.load();
            startWaits = std::max<uint64_t>(startWaits, d.startWaits.load());
            const int64_t low = d.lowestReady.load();
            if (low >= 0 && (lowest < 0 || low < lowest))
                lowest = low;
            EXPECT_EQ(d.holes.load(), 0u) << "pad " << p << ": blocks the read-ahead did not deliver in time";
            EXPECT_GE(d.rendered.load(), player.GetLength()) << "pad " << p << " reached its last sample";
        }
        std::printf("[ pads in real time ] %4d-sample blocks, %-8s clock, %2d playing%-28s: %llu holes, lowest ring "
                    "fill %.1f blocks, start waited at most %llu blocks, %.2f s, %lld blocks (%lld bursts); read-ahead "
                    "longest step %.1f ms, lock wait %.1f ms, from step to step %.1f ms\n",
                    block, row.software ? "software" : "steady", row.playing,
                    row.beside ? ", beside recording and export" : "", (unsigned long long) holes,
                    lowest < 0 ? 0.0 : (double) lowest / block, (unsigned long long) startWaits, secs,
                    (long long) pacer.Blocks(), (long long) pacer.QuietBursts(), (double) longestStepUs / 1000.0,
                    (double) longestLockWaitUs / 1000.0, (double) longestGapUs / 1000.0);
        if (row.beside)
        {
            exporter.reset();
            engine.recorder->Stop();
        }
    }
}

class PadsPlayWholeInRealTime : public ::testing::TestWithParam<int>
{
};

TEST_P(PadsPlayWholeInRealTime, EveryStartFromSilencePlaysWholeBesideEverythingElse)
{
    ExpectEveryStartFromSilenceWhole(GetParam());
}

/** The same rows for a user who may not raise a thread's priority: the mix and its feeders run at normal
    priority and still deliver, and the program says once that it runs so. */
class RunsWithoutRealTimeRights : public ::testing::TestWithParam<int>
{
};

TEST_P(RunsWithoutRealTimeRights, EveryStartFromSilencePlaysWholeOnBothClocks)
{
    if (!IsChildWithoutRights())
    {
        const auto child = RunThisTestWithoutRights();
        std::fputs(child.output.toRawUTF8(), stdout);
        EXPECT_TRUE(child.Passed()) << child.errors;
        EXPECT_EQ(CountOf(child.errors, ThreadPriority::withoutRealtimeNotice), 1) << child.errors;
        return;
    }
    ASSERT_EQ(ThreadPriority::RealtimeCeiling(), 0) << "the child may still raise a thread's priority";
    ExpectEveryStartFromSilenceWhole(GetParam());
}

/** Forwards to the engine's callback and keeps the recorder's mix of every block the recorder took, at the
    recorder's own position: the mix as the engine made it, to hold the recording against. */
class MixTap : public juce::AudioIODeviceCallback
{
public:
    MixTap(TaloPlexoEngine& e, int64_t capacity) : engine(e), kept(2, static_cast<int>(capacity)) { kept.clear(); }

    void audioDeviceIOCallbackWithContext(const float* const* in, int numIn, float* const* out, int numOut, int n,
                                          const juce::AudioIODeviceCallbackContext& context) override
    {
        const int64_t before = engine.recorder->GetSamplesFed();
        engine.audioCallback->audioDeviceIOCallbackWithContext(in, numIn, out, numOut, n, context);
        const int64_t after = engine.recorder->GetSamplesFed();
        if (after == before + n && after <= kept.getNumSamples())
            for (int ch = 0; ch < 2; ++ch)
                kept.copyFrom(ch, static_cast<int>(before), engine.mixer->recorderMixBuffer, ch, 0, n);
        else if (after != before)
            misfits.fetch_add(1);
        fed.store(after);
    }
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override { engine.audioCallback->audioDeviceAboutToStart(device); }
    void audioDeviceStopped() override { engine.audioCallback->audioDeviceStopped(); }

    TaloPlexoEngine& engine;
    juce::AudioBuffer<float> kept;
    std::atomic<int64_t> fed { 0 };
    std::atomic<int> misfits { 0 };
};

/** The longest run of exact zeros (both channels) in [from, to). */
int64_t LongestZeroRun(const juce::AudioBuffer<float>& b, int64_t from, int64_t to)
{
    int64_t longest = 0, run = 0;
    for (int64_t i = from; i < to; ++i)
    {
        bool zero = true;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            zero = zero && b.getSample(ch, static_cast<int>(i)) == 0.0f;
        run = zero ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

TEST(RecordingKeepsEverySample, SixtySecondsBesidePlayingPadsAndAnExport)
{
    constexpr double seconds = 60.0;
    EngineRig rig;
    auto* device = BuildWithSoundsChannel(rig, ApplicationSettings::ultraLow);
    ASSERT_NE(device, nullptr);
    auto& engine = *rig.engine;
    const int block = device->getCurrentBufferSizeSamples();
    const double rate = device->getCurrentSampleRate();
    MixTap tap(engine, static_cast<int64_t>((seconds + 5.0) * rate));
    engine.deviceManager.removeAudioCallback(engine.audioCallback.get());
    engine.deviceManager.addAudioCallback(&tap);
    ASSERT_TRUE(device->isPlaying());

    TempFolder files;
    LoadedPads loaded(engine, files.Get());
    ASSERT_TRUE(WaitForPadsPrimed(engine, block));
    // Eight pads loop all along; the others are started in turn, eight at a time.
    for (int p = 0; p < 8; ++p)
    {
        auto& pad = engine.kadraPads->GetPad(p * 8);
        pad.pressMode.Set(KadraPad::PressModeType::Toggle);
        pad.loop.Set(true);
    }
    BusyExporter exporter(engine, ExportSource(files.Get(), 120.0), files.Get());
    BlockPacer pacer(*device, false);
    engine.recorder->Start();
    ASSERT_EQ(engine.recorder->state.Get(), MultiTrackRecorder::Recording);
    const juce::String folder = engine.recorder->GetCurrentFolder();
    for (int p = 0; p < 8; ++p)
        engine.kadraPads->GetPad(p * 8).active.Set(true);
    const auto end = static_cast<int64_t>(seconds * rate);
    for (int round = 0; tap.fed.load() < end; ++round)
    {
        for (int k = 1; k < 8; ++k)
            engine.kadraPads->GetPad((round * 8 + k) % KadraPads::numPads).active.Set(true);
        RunMessageLoopUntil([&] { return tap.fed.load() >= end; }, 700);
    }
    engine.recorder->Stop();
    for (int i = 0; i < KadraPads::numPads; ++i)
        engine.kadraPads->GetPad(i).active.Set(false);
    const int64_t made = tap.fed.load();
    engine.deviceManager.removeAudioCallback(&tap);
    EXPECT_EQ(tap.misfits.load(), 0);

    int64_t dropped = 0;
    for (int t = 0; t < MultiTrackRecorder::numTracks; ++t)
        dropped += engine.recorder->GetDroppedSamples(t);
    EXPECT_EQ(dropped, 0) << "samples the recorder's writers found no room for";

    const auto mixFile = juce::File(folder).getChildFile(engine.recorder->GetTrack(7).name.Get() + ".wav");
    ASSERT_TRUE(mixFile.existsAsFile()) << mixFile.getFullPathName();
    const auto recorded = ReadWav(mixFile);
    ASSERT_EQ(recorded.getNumChannels(), 2);
    EXPECT_EQ(recorded.getNumSamples(), made) << "the StereoMix holds as many samples as the mix made";
    const int64_t compared = std::min<int64_t>(made, recorded.getNumSamples());
    int64_t differing = 0, firstDiffering = -1;
    float peak = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int64_t i = 0; i < compared; ++i)
        {
            const float want = juce::jlimit(-1.0f, 1.0f, tap.kept.getSample(ch, (int) i));
            peak = std::max(peak, std::abs(want));
            if (std::abs(recorded.getSample(ch, (int) i) - want) > 2.0f / 8388607.0f)
            {
                if (firstDiffering < 0)
                    firstDiffering = i;
                ++differing;
            }
        }
    const int64_t mixZeros = LongestZeroRun(tap.kept, 0, compared);
    const int64_t recordedZeros = LongestZeroRun(recorded, 0, compared);
    std::printf("[ recording ] %.1f s at %d-sample blocks: %lld samples made, %lld recorded, %lld differ (first at "
                "%lld), mix peak %.3f, longest zero run %lld in the mix and %lld in the StereoMix, %d exports "
                "finished, %lld dropped\n",
                seconds, block, (long long) made, (long long) recorded.getNumSamples(), (long long) differing,
                (long long) firstDiffering, peak, (long long) mixZeros, (long long) recordedZeros, exporter.finished,
                (long long) dropped);
    EXPECT_GT(peak, 0.01f) << "the pads are heard in the mix";
    EXPECT_EQ(differing, 0) << "first at sample " << firstDiffering;
    EXPECT_LE(recordedZeros, mixZeros);
}

INSTANTIATE_TEST_SUITE_P(Latencies, PadsPlayWholeInRealTime, ::testing::Values(64, 128),
                         [](const auto& info) { return "Block" + std::to_string(info.param); });
INSTANTIATE_TEST_SUITE_P(Latencies, RunsWithoutRealTimeRights, ::testing::Values(64, 128),
                         [](const auto& info) { return "Block" + std::to_string(info.param); });

} // namespace
} // namespace plexo::test
