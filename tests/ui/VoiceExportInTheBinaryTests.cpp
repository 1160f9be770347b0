// A voice recording exported from the application binary as a plain user exports it (uid 65534, a fresh home
// of its own, the machine's fonts): on the recordings page the recording is picked, the export panel's rows are
// set by clicks into their lists (MP3, 44.1 kHz, 128 kbps, -14 LUFS), EXPORT clicked and the folder typed into
// the chooser. The file written holds the target and the ceiling by ffmpeg's meter, and the progress window's bar,
// as the screen shows it, stands at its end before the window goes. Every click and key is the X server's own
// (XTEST).

#include "AppProcess.h"
#include "AppStarts.h"
#include "Screenshot.h"
#include "support/LoudnessMaterial.h"
#include "support/ScreenCapture.h"
#include "support/SpeechMaterial.h"
#include "support/WithoutRights.h"
#include "support/XUser.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace plexo::test {
namespace voice_in_the_binary {

// Where a user clicks, from the main window's top left corner, as the program lays out its window of this
// height: the top bar's recordings mode, the first recording listed, the export panel's rows (their lists) and
// its EXPORT.
constexpr int windowHeight = 553;
const juce::Point<int> recordingsMode { 813, 68 }, firstRecording { 150, 170 }, recordingExport { 912, 511 };
constexpr int rowsX = 600, firstRowY = 389, rowStep = 32;
enum Row { formatRow = 1, frequencyRow, qualityRow, loudnessRow };
// A list as it opens under its row: the height of one entry, and how far below the list's top the first sits.
constexpr int entryHeight = 26, firstEntryTop = 1;

const juce::String folderChooser = "Please select the directory to export to";

/** The share of the progress bar the screen shows in the bar's colour, along its middle row (the rest is the
    bar's white ground); -1 when no bar shows. */
double BarShare(const ScreenPixels& window)
{
    int filled = 0, ground = 0;
    // The bar's middle row: the row of the window that holds the most of either colour.
    double best = -1.0;
    for (int y = 0; y < window.height; ++y)
    {
        filled = ground = 0;
        for (int x = 0; x < window.width; ++x)
        {
            const auto p = window.rgb[(size_t) y * (size_t) window.width + (size_t) x];
            const int r = (int) (p >> 16) & 0xff, g = (int) (p >> 8) & 0xff, b = (int) p & 0xff;
            if (std::abs(r - 0x65) < 24 && std::abs(g - 0xC9) < 24 && std::abs(b - 0x79) < 24)
                ++filled;
            else if (r > 0xF0 && g > 0xF0 && b > 0xF0)
                ++ground;
        }
        if (filled + ground > window.width / 2)
            best = std::max(best, (double) filled / (double) (filled + ground));
    }
    return best;
}

class NormalisedExportInTheBinary : public ::testing::Test
{
protected:
    juce::Point<int> Screen(juce::Point<int> inWindow) const { return window.getPosition() + inWindow; }
    bool ClickAt(juce::Point<int> inWindow) { return XUser::Click(Screen(inWindow)); }

    /** Opens a row's list with a click and clicks its entry `index` (from 0), as a user picks it. */
    bool Pick(Row row, int index, const juce::String& shot)
    {
        const auto before = XUser::TopWindows().size();
        if (!ClickAt({ rowsX, firstRowY + rowStep * (int) row }))
            return false;
        std::optional<XUser::Window> list;
        if (!SeenOnScreen(
                [&]() -> std::optional<XUser::Window> {
                    const auto all = XUser::TopWindows();
                    if (all.size() <= before)
                        return std::nullopt;
                    return all.back(); // the list opens over everything
                },
                shot, [&](const XUser::Window& w) { return (list = w).has_value(); }))
            return false;
        const auto& b = list->bounds;
        if (!XUser::Click({ b.getCentreX(), b.getY() + firstEntryTop + entryHeight * index + entryHeight / 2 }))
            return false;
        return AppProcess::WaitUntil([&] { return XUser::TopWindows().size() == before; });
    }

    juce::Rectangle<int> window;
};

TEST_F(NormalisedExportInTheBinary, AVoiceToMp3At128ReachesMinus14AndTheBarEndsFull)
{
    ASSERT_NO_FATAL_FAILURE(AppProcess::ExpectRunnable());
    ASSERT_TRUE(XUser::Available()) << "the display has no XTEST extension";

    // A home whose session has its devices and sounds channel set up (no first-use window over the main
    // window), no tooltips, and one recording: a voice, mono.
    juce::TemporaryFile homeFile;
    const auto home = homeFile.getFile();
    const auto program = PrepareProgramHome(home);
    ASSERT_TRUE(program.isDirectory());
    const auto recording = program.getChildFile("2026-01-01 10.00.00");
    ASSERT_TRUE(recording.createDirectory());
    const auto mix = recording.getChildFile("StereoMix.wav");
    ASSERT_TRUE(speech::Make(mix, speech::Kind::Plain, 1)) << "espeak-ng and sox (scripts/install-deps) could not make the speech";
    ASSERT_TRUE(recording.getChildFile("Meta.xml").replaceWithText(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<cereal>\n\t<value0>\n\t\t<version>0</version>\n\t\t<uid>7</uid>\n"
        "\t\t<name xml:space=\"preserve\">Voice</name>\n\t\t<path>" + mix.getFullPathName()
        + "</path>\n\t\t<colour>-65536</colour>\n\t\t<duration>9</duration>\n\t\t<multichannel>false</multichannel>\n"
          "\t\t<creation>1767261600000</creation>\n\t</value0>\n</cereal>\n"));
    const auto exports = home.getChildFile("exports");
    ASSERT_TRUE(exports.createDirectory());

    auto environment = AppProcess::NewUser(home, AppProcess::BrandFonts());
    environment["JUCE_FONT_PATH"] = "";
    ASSERT_TRUE(GiveHomeToPlainUser(home, environment));
    AppProcess app(environment);
    ASSERT_TRUE(app.Start(WithoutRightsPrefix()));
    std::optional<XUser::Window> main;
    ASSERT_TRUE(SeenOnScreen([&] { return main = MainWindowOnScreen(); }, "voice-export/binary-main")) << app.Stderr();
    ASSERT_EQ(main->bounds.getHeight(), windowHeight) << "the layout the clicks are placed by";
    window = main->bounds;

    ASSERT_TRUE(ClickAt(recordingsMode));
    ASSERT_TRUE(ClickAt(firstRecording));
    // The rows as a user sets them: MP3, 44.1 kHz, 128 kbps, -14 LUFS (the lists' second, second, first and
    // fourth entries).
    ASSERT_TRUE(Pick(formatRow, 1, "voice-export/binary-format"));
    ASSERT_TRUE(Pick(frequencyRow, 1, "voice-export/binary-frequency"));
    ASSERT_TRUE(Pick(qualityRow, 0, "voice-export/binary-quality"));
    ASSERT_TRUE(Pick(loudnessRow, 3, "voice-export/binary-loudness"));
    SaveScreenshot(CaptureScreen(window.getX(), window.getY(), window.getWidth(), window.getHeight()),
                   "voice-export/binary-set");

    ASSERT_TRUE(ClickAt(recordingExport));
    std::optional<XUser::Window> chooser;
    ASSERT_TRUE(SeenOnScreen([&] { return chooser = WindowNamed(folderChooser); }, "voice-export/binary-chooser"))
        << app.Stderr();
    XUser::MoveTo({ 2, 2 });
    XUser::TypeText(exports.getFullPathName().toStdString());
    XUser::PressKey(0xff0d); // Return

    // The progress window: the program's window over the main one, the size of the export's box. The bar as
    // the screen shows it, looked at as often as the screen can be read, until the window goes.
    const auto progressWindow = [&]() -> std::optional<XUser::Window> {
        for (const auto& w : XUser::TopWindows())
            if (w.id != main->id && w.bounds.getWidth() >= 380 && w.bounds.getWidth() <= 440
                && w.bounds.getHeight() >= 120 && w.bounds.getHeight() <= 170)
                return w;
        return std::nullopt;
    };
    std::optional<XUser::Window> progress;
    ASSERT_TRUE(AppProcess::WaitUntil([&] { return (progress = progressWindow()).has_value(); }))
        << "no progress window\n" << app.Stderr();
    std::vector<double> shares;
    ScreenPixels last;
    bool shot = false;
    ASSERT_TRUE(AppProcess::WaitUntil([&] {
        const auto now = progressWindow();
        if (!now)
            return true;
        const auto& b = now->bounds;
        const auto pixels = CaptureScreen(b.getX(), b.getY(), b.getWidth(), b.getHeight());
        const double share = BarShare(pixels);
        if (share >= 0.0)
        {
            shares.push_back(share);
            last = pixels;
            if (!shot && share > 0.3)
            {
                SaveScreenshot(pixels, "voice-export/binary-progress");
                shot = true;
            }
        }
        return false;
    })) << "the progress window stays";
    ASSERT_FALSE(shares.empty()) << "the bar never showed";
    SaveScreenshot(last, "voice-export/binary-progress-last");
    std::printf("[ bar       ] %zu looks at the bar; the last at %.4f\n", shares.size(), shares.back());
    EXPECT_GE(shares.back(), 0.99) << "the window went with its bar short of the end";

    const auto written = exports.getChildFile("Voice.mp3");
    ASSERT_TRUE(AppProcess::WaitUntil([&] { return written.existsAsFile(); })) << app.Stderr();
    const auto m = loudness::MeasureWithFfmpeg(written);
    ASSERT_TRUE(m.ok) << "ffmpeg (scripts/install-deps) could not measure the export";
    std::printf("[ voice     ] ffmpeg: %.2f LUFS, %.2f dBTP\n", m.integrated, m.truePeak);
    EXPECT_NEAR(m.integrated, -14.0, 0.5);
    EXPECT_LE(m.truePeak, -1.0);
    SaveScreenshot(CaptureScreen(window.getX(), window.getY(), window.getWidth(), window.getHeight()),
                   "voice-export/binary-done");

    ASSERT_TRUE(ClickCloseButtonOf(main->id));
    const int status = app.SignalAndWait(0);
    ASSERT_NE(status, -1) << "the program did not quit";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << app.Stderr();
    ExpectNoReport(app.Stderr());
}

} // namespace voice_in_the_binary
} // namespace plexo::test
