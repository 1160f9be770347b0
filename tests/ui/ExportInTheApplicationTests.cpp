// A recording exported from the application as a user does it: picked in the recordings view, MP3 at
// 44.1 kHz and 128 kbit/s normalised to -14 LUFS, the folder answered. Its peaks come out of the codec over the
// ceiling, so the export is read back and written again; the progress window's bar moves through the read-back
// and the rewrites and is full only when the export ends; the file that ends Done is at its target by
// ffmpeg's meter.

#include "ApplicationEngineFixture.h"

#include "MessageLoop.h"
#include "Screenshot.h"
#include "support/LoudnessMaterial.h"
#include "ui/main/MainComponent.h"
#include "ui/recordings/ExportProgressWindow.h"

#include <cstdio>
#include <vector>

namespace plexo::test {
namespace {

using State = AudioExporter::State;

class RewrittenExportsKeepTheirTarget : public ApplicationEngineFixture
{
};

TEST_F(RewrittenExportsKeepTheirTarget, ProgressCoversTheCheckInTheApplicationsWindow)
{
    // A five-second recording of noise bursts in the program's folder.
    const auto recording = AppFolder().getChildFile("2026-12-16 09.00.00");
    ASSERT_TRUE(recording.createDirectory());
    const auto mix = loudness::WriteBursts(recording.getChildFile("StereoMix.wav"), 5.0);
    ASSERT_TRUE(SaveAsRecording(mix, "Bursts", 1, 1797411600000));

    auto& engine = Start();
    auto& main = app->GetMainWindow()->GetContent();
    auto* panel = ExportPanelOnTheOneRecording(engine);
    ASSERT_NE(panel, nullptr);

    panel->combos[ExportPanel::platformRow].setSelectedId(1, juce::sendNotificationSync); // custom
    panel->combos[ExportPanel::formatRow].setSelectedId(2, juce::sendNotificationSync);   // MP3
    panel->combos[ExportPanel::frequencyRow].setSelectedId(44100, juce::sendNotificationSync);
    panel->combos[ExportPanel::qualityRow].setSelectedId(128, juce::sendNotificationSync);
    // Bursts at -16: at -14 they need more gain than the limiter may add cleanly, and are named, not written.
    panel->combos[ExportPanel::loudnessRow].setSelectedId(6, juce::sendNotificationSync); // -16 LUFS
    RunMessageLoopFor(20);
    ASSERT_EQ(panel->GetSettings().extension, ".mp3");
    ASSERT_EQ(panel->GetSettings().lufs, -16);
    // The first read-back reads a LU high (as when the codec's trial misjudged it): the output is written again.
    engine.exporter->readBackForTests = [k = 0](double&, double& loudness) mutable {
        if (k++ == 0)
            loudness += 1.0;
    };

    // The bar as the progress window shows it, sampled on the message thread through the whole export.
    struct Sample
    {
        double bar;
        int32_t state;
    };
    std::vector<Sample> seen;
    std::vector<State> finished;
    sigslot::scoped_connection end = engine.exporter->finished.connect([&](State s) { finished.push_back(s); });
    auto& window = *main.exportProgressWindow;
    const auto out = root.getFile().getChildFile("exports");
    ASSERT_TRUE(out.createDirectory());
    panel->OnFolderChosen(out); // the folder chooser's answer
    bool shot = false;
    ASSERT_TRUE(RunMessageLoopWhileProgressing([&] {
        if (finished.empty() && window.isShowing())
        {
            seen.push_back({ window.content.progress, engine.exporter->state.load() });
            // A picture of the window as a rewrite begins.
            if (!shot && seen.size() > 1 && seen.back().state == State::Measuring
                && seen[seen.size() - 2].state == State::Writing)
            {
                SaveScreenshot(window.content, "export-progress/rewrite");
                shot = true;
            }
        }
        return !finished.empty();
    }, [&] { return window.content.progress; }));
    ASSERT_EQ(finished, std::vector<State> { State::Done }) << engine.exporter->failureReason;
    ASSERT_FALSE(seen.empty());

    // The bar never goes back, is full only at the end, and moves through each rewrite: a writing pass that a
    // measuring pass follows is the read-back finding the file off its target.
    int rewrites = 0;
    for (size_t i = 1; i < seen.size(); ++i)
    {
        ASSERT_GE(seen[i].bar, seen[i - 1].bar) << "the bar went back at sample " << i;
        if (seen[i].state == State::Measuring && seen[i - 1].state == State::Writing)
            ++rewrites;
    }
    for (const auto& s : seen)
        ASSERT_LT(s.bar, 1.0) << "the bar is full while the export runs (state " << s.state << ")";
    ASSERT_GE(rewrites, 1) << "the read-back found the output off its target";
    size_t firstRewrite = 0;
    while (!(seen[firstRewrite].state == State::Measuring && firstRewrite > 0
             && seen[firstRewrite - 1].state == State::Writing))
        ++firstRewrite;
    EXPECT_GT(seen.back().bar, seen[firstRewrite].bar) << "the bar stood still through the rewrites";
    std::printf("[ progress  ] %zu samples, %d rewrites, the bar at %.4f as the first began, %.4f at the last "
                "sample before the end\n",
                seen.size(), rewrites, seen[firstRewrite].bar, seen.back().bar);
    EXPECT_TRUE(RunMessageLoopUntil([&] { return !window.isShowing(); })) << "the window stays after the end";
    EXPECT_TRUE(shot);

    const auto written = out.getChildFile("Bursts.mp3");
    ASSERT_TRUE(written.existsAsFile());
    const auto m = loudness::MeasureWithFfmpeg(written);
    ASSERT_TRUE(m.ok) << "ffmpeg (scripts/install-deps) could not measure " << written.getFullPathName();
    std::printf("[ rewrites  ] ffmpeg: %.2f LUFS, %.2f dBTP\n", m.integrated, m.truePeak);
    EXPECT_NEAR(m.integrated, -16.0, AudioExporter::targetTolerance);
    EXPECT_LE(m.truePeak, AudioExporter::ceilingDbtp);
}

} // namespace
} // namespace plexo::test
