// Speech exported from the application's own window as a user does it: picked in the recordings view, the
// format and the loudness target chosen, the folder answered. The voice reaches its target (held to it by
// ffmpeg's meter), the progress window's bar shows the work that is left and ends full, and a list whose
// mix cannot reach its target names it and keeps the tracks that were written.

#include "ApplicationEngineFixture.h"

#include "MessageLoop.h"
#include "Screenshot.h"
#include "support/LoudnessMaterial.h"
#include "support/OwnTime.h"
#include "support/SpeechMaterial.h"
#include "ui/main/MainComponent.h"
#include "ui/recordings/ExportProgressWindow.h"
#include "LookAndFeelTestSupport.h"
#include "audio/streams/StreamTestSupport.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace plexo::test {
namespace {

using ExportState = AudioExporter::State;

class VoiceExportInTheWindow : public ApplicationEngineFixture
{
protected:
    /** A recording of the library whose stereo mix is `mix` (made by `make` into its folder). */
    bool MakeRecording(const std::function<bool(const juce::File&)>& make, const juce::String& name)
    {
        const auto recording = AppFolder().getChildFile("2026-12-16 09.00.00");
        return recording.createDirectory() && make(recording.getChildFile("StereoMix.wav"))
               && SaveAsRecording(recording.getChildFile("StereoMix.wav"), name, 1, 1797411600000);
    }

    struct Sample
    {
        double seconds;
        double bar;
        int32_t state;
        std::chrono::steady_clock::time_point at;
    };

    /** Exports the one recording with the settings (MP3 when kbps > 0, else WAV) into a new folder, sampling
        the progress window's bar on the message thread until the export ends; the state it ended in. */
    ExportState Export(TaloPlexoEngine& engine, int lufs, int rate, int kbps, std::vector<Sample>& seen,
                 std::vector<double>* progressValues = nullptr, const char* screenshot = nullptr)
    {
        auto& main = app->GetMainWindow()->GetContent();
        auto* panel = ExportPanelOnTheOneRecording(engine);
        EXPECT_NE(panel, nullptr);
        if (panel == nullptr)
            return ExportState::Idle;
        panel->combos[ExportPanel::platformRow].setSelectedId(1, juce::sendNotificationSync); // custom
        panel->combos[ExportPanel::formatRow].setSelectedId(kbps > 0 ? 2 : 1, juce::sendNotificationSync);
        panel->combos[ExportPanel::frequencyRow].setSelectedId(rate, juce::sendNotificationSync);
        if (kbps > 0)
            panel->combos[ExportPanel::qualityRow].setSelectedId(kbps, juce::sendNotificationSync);
        panel->combos[ExportPanel::loudnessRow].setSelectedId(lufs == 0 ? 1 : -lufs - 10, juce::sendNotificationSync);
        RunMessageLoopFor(20);
        EXPECT_EQ(panel->GetSettings().lufs, lufs);

        std::vector<ExportState> finished;
        sigslot::scoped_connection end = engine.exporter->finished.connect([&](ExportState s) { finished.push_back(s); });
        sigslot::scoped_connection values;
        if (progressValues != nullptr)
            values = engine.exporter->progress.Changed.connect([progressValues](const double& p) { progressValues->push_back(p); });
        auto& window = *main.exportProgressWindow;
        out = root.getFile().getChildFile("exports");
        EXPECT_TRUE(out.createDirectory());
        const auto start = std::chrono::steady_clock::now();
        panel->OnFolderChosen(out); // the folder chooser's answer
        bool shot = screenshot == nullptr;
        // However long the export takes on a loaded machine, the wait goes on while its bar moves.
        EXPECT_TRUE(RunMessageLoopWhileProgressing([&] {
            if (finished.empty() && window.isShowing())
            {
                const auto now = std::chrono::steady_clock::now();
                const std::chrono::duration<double> t = now - start;
                seen.push_back({ t.count(), window.content.progress, engine.exporter->state.load(), now });
                if (!shot && seen.back().bar > 0.5)
                {
                    SaveScreenshot(window.content, screenshot);
                    shot = true;
                }
            }
            return !finished.empty();
        }, [&] { return window.content.progress; })) << "the export ended not, or its bar stood still for "
                                                      << hangBound.count() << " s";
        barAtEnd = window.content.progress;
        // What the bar shows, drawn, until the window goes.
        drawnAtEnd = -1.0;
        EXPECT_TRUE(RunMessageLoopUntil([&] {
            if (!window.isShowing())
                return true;
            if (window.content.progressBar.isVisible())
                drawnAtEnd = DrawnShare(window.content.progressBar);
            return false;
        })) << "the window stays after the end";
        return finished.empty() ? ExportState::Idle : finished.back();
    }

    /** The share of the bar drawn in its colour, along its middle row (the rest is its white ground). */
    static double DrawnShare(juce::ProgressBar& bar)
    {
        const auto image = bar.createComponentSnapshot(bar.getLocalBounds());
        const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
        int filled = 0, ground = 0;
        const int y = image.getHeight() / 2;
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = pixels.getPixelColour(x, y);
            if (std::abs(c.getRed() - 0x65) < 24 && std::abs(c.getGreen() - 0xC9) < 24 && std::abs(c.getBlue() - 0x79) < 24)
                ++filled;
            else if (c.getRed() > 0xF0 && c.getGreen() > 0xF0 && c.getBlue() > 0xF0)
                ++ground;
        }
        return filled + ground > 0 ? (double) filled / (double) (filled + ground) : 0.0;
    }

    juce::File out;
    double barAtEnd = 0.0;
    double drawnAtEnd = 0.0; // the bar's drawn share when the window was last seen, after the export's end
};

class VoiceReachesItsTarget : public VoiceExportInTheWindow
{
};

// Plain speech as a mono recording, to MP3 at 44.1 kHz and 128 kbit/s at -14 LUFS: Done at its target under
// the ceiling.
TEST_F(VoiceReachesItsTarget, MonoSpeechToMp3At128InTheApplicationsWindow)
{
    ASSERT_TRUE(MakeRecording([](const juce::File& f) { return speech::Make(f, speech::Kind::Plain, 1); }, "Voice"))
        << "espeak-ng and sox (scripts/install-deps) could not make the speech";
    auto& engine = Start();
    std::vector<Sample> seen;
    const auto state = Export(engine, -14, 44100, 128, seen);
    ASSERT_EQ(state, ExportState::Done) << engine.exporter->failureReason;
    ASSERT_EQ(engine.exporter->reports.size(), 1u);
    const auto& r = engine.exporter->reports[0];
    const auto m = loudness::MeasureWithFfmpeg(out.getChildFile("Voice.mp3"));
    ASSERT_TRUE(m.ok) << "ffmpeg (scripts/install-deps) could not measure the export";
    std::printf("[ voice     ] mono speech %.2f LUFS, plain gain %+.2f dB, gain %+.2f dB (%+.2f beyond), %d rewrites; "
                "ffmpeg %.2f LUFS, %.2f dBTP\n",
                r.integrated, r.plainGain, r.gain, r.gain - r.plainGain, r.rewrites, m.integrated, m.truePeak);
    EXPECT_NEAR(m.integrated, -14.0, AudioExporter::targetTolerance);
    EXPECT_LE(m.truePeak, AudioExporter::ceilingDbtp);
    EXPECT_LE(r.gain - r.plainGain, AudioExporter::maxCorrection);
}

class ProgressNeverStandsStill : public VoiceExportInTheWindow
{
protected:
    /** The kernel id of the thread a time-slice thread runs its work on, as that thread tells it. */
    static pid_t ThreadIdOf(juce::TimeSliceThread& thread)
    {
        struct Teller : juce::TimeSliceClient
        {
            std::atomic<pid_t> id { 0 };
            juce::WaitableEvent told;
            int useTimeSlice() override
            {
                id = ThisThreadId();
                told.signal();
                return -1; // once
            }
        } teller;
        thread.addTimeSliceClient(&teller);
        teller.told.wait(10000);
        thread.removeTimeSliceClient(&teller);
        return teller.id.load();
    }
};

// An MP3 export that needs no rewrite: the bar counts only the work that is done, so it stands at its end
// (not at two thirds) when the window closes.
TEST_F(ProgressNeverStandsStill, ANormalMp3ExportEndsItsBarFull)
{
    ASSERT_TRUE(MakeRecording([](const juce::File& f) { return speech::Make(f, speech::Kind::Dialogue, 2); }, "Talk"))
        << "espeak-ng and sox (scripts/install-deps) could not make the speech";
    auto& engine = Start();
    std::vector<Sample> seen;
    std::vector<double> values;
    const auto state = Export(engine, -14, 48000, 256, seen, &values, "export-progress/normal");
    ASSERT_EQ(state, ExportState::Done) << engine.exporter->failureReason;
    ASSERT_EQ(engine.exporter->reports.size(), 1u);
    EXPECT_EQ(engine.exporter->reports[0].rewrites, 0);
    ASSERT_GE(values.size(), 2u);
    EXPECT_EQ(values.back(), 1.0);
    EXPECT_EQ(barAtEnd, 1.0) << "the bar ends full";
    const double beforeEnd = values[values.size() - 2];
    std::printf("[ progress  ] %zu updates; the last before the end at %.4f\n", values.size(), beforeEnd);
    EXPECT_GE(beforeEnd, 0.99) << "the bar stopped short of its end while the work was done";
}

// An export written four times over: every read-back finds it a LU over its target (as a codec that moved the
// loudness a LU more each time would), so the exporter writes it again until its rewrites run out and says so.
// While it works the bar keeps moving (by one of its 368 pixels at least) through every pass, and it never goes
// back. How long it may stand is measured against the export's own time, so that a slower machine neither
// hides a standstill nor makes one: no pause of the bar is longer than 6% of the export (22 pixels' worth at its
// average pace; a loaded machine measured up to 4.1%, an idle one 2.1%). The passes added by each rewrite are found only as it starts, so the last ones have the
// smallest share of the bar and move it slowest; a pass that held the bar through its work would stand out.
TEST_F(ProgressNeverStandsStill, ThroughFourRewrites)
{
    ASSERT_TRUE(MakeRecording(
        [](const juce::File& f) {
            // Forty seconds of dialogue: each pass takes a while, as a long recording's do.
            const auto once = f.getSiblingFile("once.wav");
            if (!speech::Make(once, speech::Kind::Dialogue, 2))
                return false;
            juce::StringArray command { "sox" };
            for (int i = 0; i < 5; ++i)
                command.add(once.getFullPathName());
            command.add(f.getFullPathName());
            const bool ok = speech::Run(command);
            once.deleteFile();
            return ok;
        },
        "Long talk"))
        << "espeak-ng and sox (scripts/install-deps) could not make the speech";
    auto& engine = Start();
    // The k-th read-back reads k LU high: the aim it learns is always a LU short of what the next one reads.
    engine.exporter->readBackForTests = [k = 0](double&, double& loudness) mutable { loudness += ++k; };
    std::vector<Sample> seen;
    std::vector<double> values;
    // The bar moves as the export's worker counts its work and the window's thread shows it. On a loaded
    // machine either may stand ready waiting for a processor: the machine's share, which the measure below
    // leaves out of both the standstill and the export's time.
    const pid_t worker = ThreadIdOf(*engine.backgroundThread);
    EXPECT_NE(worker, 0) << "the export's worker told its id";
    ReadyWaitSampler path({ { ::getpid(), ThisThreadId() }, { ::getpid(), worker } }, 1);
    const auto state = Export(engine, -16, 44100, 192, seen, &values, "export-progress/rewrites");
    engine.exporter->readBackForTests = nullptr;
    ASSERT_EQ(state, ExportState::Failed);
    ASSERT_EQ(engine.exporter->reports.size(), 1u);
    EXPECT_EQ(engine.exporter->reports[0].rewrites, AudioExporter::maxRewrites);
    EXPECT_TRUE(engine.exporter->failureReason.contains("\"Long talk.mp3\"")) << engine.exporter->failureReason;
    ASSERT_GE(seen.size(), 10u);

    // The longest the bar stood while the export went on: between moves of one pixel of its 368.
    const double pixel = 1.0 / 368.0;
    // Each span less the machine's share of it (in seconds).
    const auto own = [&](const Sample& from, const Sample& to) {
        return (to.seconds - from.seconds) - path.ReadyMsBetween(from.at, to.at) / 1000.0;
    };
    double longest = 0.0, longestWall = 0.0, movedFrom = seen.front().bar, stoodFrom = 0.0, stoodAt = 0.0;
    size_t moved = 0;
    for (size_t i = 1; i < seen.size(); ++i)
    {
        ASSERT_GE(seen[i].bar, seen[i - 1].bar) << "the bar went back at " << seen[i].seconds << " s";
        if (seen[i].bar - movedFrom >= pixel)
        {
            moved = i;
            movedFrom = seen[i].bar;
        }
        if (own(seen[moved], seen[i]) > longest)
        {
            longest = own(seen[moved], seen[i]);
            longestWall = seen[i].seconds - seen[moved].seconds;
            stoodFrom = seen[moved].seconds;
            stoodAt = movedFrom;
        }
    }
    const double tookWall = seen.back().seconds, took = own(seen.front(), seen.back()), share = longest / took;
    std::printf("[ progress  ] %zu samples over %.1f s (%.1f s by the wall clock), %d rewrites; the bar stood at most "
                "%.2f s (%.2f s by the wall clock; %.1f%% of the export, from %.2f s at %.4f) and was at %.4f before "
                "the end\n",
                seen.size(), took, tookWall, engine.exporter->reports[0].rewrites, longest, longestWall, 100.0 * share,
                stoodFrom, stoodAt, seen.back().bar);
    // Where the bar went over the export's time, in tenths of it: a pass that holds the bar shows as a flat tenth.
    std::string pace;
    for (int tenth = 1; tenth <= 10; ++tenth)
    {
        double bar = 0.0;
        for (const auto& sample : seen)
            if (sample.seconds <= tookWall * tenth / 10.0)
                bar = sample.bar;
        pace += " " + std::to_string(bar).substr(0, 5);
    }
    std::printf("[ progress  ] the bar at each tenth of the time:%s\n", pace.c_str());
    EXPECT_LE(share, 0.06) << "the bar stood still for " << longest << " s of the export's " << took << " s";
    EXPECT_FALSE(out.getChildFile("Long talk.mp3").exists()) << "an item off its target is not written";
}

class TheBarEndsFull : public VoiceExportInTheWindow
{
};

// In the application's window: a WAV export, an MP3 export, a normalised MP3 written once and one written
// twice (its first read-back finds it a LU off). Each time the bar, as the window draws it, stands at its end
// before the window goes.
TEST_F(TheBarEndsFull, WavMp3AndNormalisedMp3WithAndWithoutARewrite)
{
    ASSERT_TRUE(MakeRecording([](const juce::File& f) { return speech::Make(f, speech::Kind::Dialogue, 2); }, "Talk"))
        << "espeak-ng and sox (scripts/install-deps) could not make the speech";
    auto& engine = Start();
    struct Case
    {
        const char* what;
        int lufs, rate, kbps;
        bool rewrite;
    };
    for (const auto& c : { Case { "WAV", 0, 48000, 0, false }, Case { "MP3", 0, 44100, 128, false },
                           Case { "normalised MP3", -16, 44100, 128, false },
                           Case { "normalised MP3, rewritten", -16, 44100, 128, true } })
    {
        SCOPED_TRACE(c.what);
        if (c.rewrite)
            engine.exporter->readBackForTests = [k = 0](double&, double& loudness) mutable {
                if (k++ == 0)
                    loudness += 1.0;
            };
        std::vector<Sample> seen;
        const auto state = Export(engine, c.lufs, c.rate, c.kbps, seen, nullptr,
                                  ("export-progress/ends-full-" + juce::String(c.what).replace(" ", "-").replace(",", "")).toRawUTF8());
        engine.exporter->readBackForTests = nullptr;
        ASSERT_EQ(state, ExportState::Done) << engine.exporter->failureReason;
        ASSERT_EQ(engine.exporter->reports.size(), 1u);
        std::printf("[ bar       ] %-26s %d rewrites; the bar drawn at %.4f when the window went (its value %.4f)\n",
                    c.what, engine.exporter->reports[0].rewrites, drawnAtEnd, barAtEnd);
        if (c.rewrite)
        {
            EXPECT_GE(engine.exporter->reports[0].rewrites, 1);
        }
        else
        {
            EXPECT_EQ(engine.exporter->reports[0].rewrites, 0);
        }
        EXPECT_GE(drawnAtEnd, 0.99) << "the window went with its bar short of the end";
    }
}

class NothingToMeasureIsNamed : public VoiceExportInTheWindow
{
};

// A recording whose stereo mix is silent, exported at -14 LUFS with a track beside it: the box the export's end
// shows names the mix, saying there is nothing to measure; the track is written, the mix is not.
TEST_F(NothingToMeasureIsNamed, InTheBoxTheWindowShows)
{
    ASSERT_TRUE(MakeRecording(
        [](const juce::File& f) {
            WriteWav(f.getSiblingFile("Track 1.wav"), 48000.0, 3 * 48000, 1,
                     [](int64_t i, int) { return 0.3f * std::sin(0.05f * (float) i); });
            return WriteWav(f, 48000.0, 5 * 48000, 2, [](int64_t, int) { return 0.0f; }).existsAsFile();
        },
        "Silence"))
        << "the recording could not be made";
    auto& engine = Start();
    std::vector<Sample> seen;
    const auto state = Export(engine, -14, 48000, 0, seen);
    ASSERT_EQ(state, ExportState::Failed);
    juce::AlertWindow* box = nullptr;
    ASSERT_TRUE(RunMessageLoopUntil([&] { return (box = TopAlert()) != nullptr; })) << "no box tells the end";
    const auto message = AlertMessage(*box);
    SaveScreenshot(*box, "export-progress/nothing-to-measure");
    std::printf("[ nothing   ] the box says: %s\n", message.toRawUTF8());
    EXPECT_TRUE(message.contains("nothing to measure")) << message;
    EXPECT_TRUE(message.contains("\"Silence")) << message;
    box->exitModalState(0);
    RunMessageLoopFor(20);
    juce::StringArray written;
    for (const auto& f : out.findChildFiles(juce::File::findFiles, false, "*"))
        written.add(f.getFileName());
    EXPECT_EQ(written.size(), 1) << written.joinIntoString(", ");
}

} // namespace
} // namespace plexo::test

