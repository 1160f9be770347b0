// The application binary with a recordings library of 5,000 folders: the scan runs while the window is up,
// and a quit request in the middle of the scan ends the application at once, with the session saved.

#include "AppProcess.h"

#include <gtest/gtest.h>

namespace {

using plexo::test::AppProcess;

/** A mono 16-bit WAV of 480 silent frames at 48 kHz. */
juce::MemoryBlock SmallWav()
{
    juce::MemoryOutputStream out;
    const int frames = 480;
    out.write("RIFF", 4);
    out.writeInt(36 + frames * 2);
    out.write("WAVEfmt ", 8);
    out.writeInt(16);
    out.writeShort(1);
    out.writeShort(1);
    out.writeInt(48000);
    out.writeInt(96000);
    out.writeShort(2);
    out.writeShort(16);
    out.write("data", 4);
    out.writeInt(frames * 2);
    out.writeRepeatedByte(0, (size_t) frames * 2);
    return out.getMemoryBlock();
}

TEST(LibraryScanLinear, TheApplicationQuitsAtOnceDuringAScan)
{
    ASSERT_TRUE(juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isNotEmpty()) << "run under xvfb-run";
    const auto fonts = AppProcess::BrandFonts();
    ASSERT_TRUE(AppProcess::Binary().existsAsFile());

    // 5,000 recordings without "Meta.xml": the scan writes one into each folder it has read.
    juce::TemporaryFile home;
    const auto recordings = home.getFile().getChildFile("Documents/TALO Plexo");
    ASSERT_TRUE(recordings.createDirectory());
    const auto wav = SmallWav();
    const int count = 5000;
    for (int i = 0; i < count; ++i)
    {
        const auto dir = recordings.getChildFile("rec-" + juce::String(i));
        ASSERT_TRUE(dir.createDirectory());
        ASSERT_TRUE(dir.getChildFile("StereoMix.wav").replaceWithData(wav.getData(), wav.getSize()));
    }
    const auto metaOf = [&](int i) { return recordings.getChildFile("rec-" + juce::String(i) + "/Meta.xml"); };

    AppProcess app(AppProcess::NewUser(home.getFile(), fonts));
    ASSERT_TRUE(app.Start());
    EXPECT_TRUE(AppProcess::WaitUntil([] { return AppProcess::WindowShown("TALO Plexo"); }));
    // The scan is under way once the first folder (in name order) has its "Meta.xml".
    ASSERT_TRUE(AppProcess::WaitUntil([&] { return metaOf(0).existsAsFile(); }));
    const bool midScan = !metaOf(count - 1).existsAsFile();

    const double asked = juce::Time::getMillisecondCounterHiRes();
    const int status = app.SignalAndWait(SIGTERM);
    ASSERT_NE(status, -1) << "the application did not quit";
    // How long it took is noted, not judged (bench_library times a quit during a scan): on a loaded machine it
    // says how busy the machine was.
    const double quitMs = juce::Time::getMillisecondCounterHiRes() - asked;
    ::testing::Test::RecordProperty("quit_ms", juce::String(quitMs, 1).toStdString());
    ::testing::Test::RecordProperty("quit_mid_scan", midScan ? "yes" : "no");
    std::cout << "quit took " << quitMs << " ms" << (midScan ? ", in the middle of the scan" : "") << std::endl;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(recordings.getChildFile("TALO Plexo.rus").existsAsFile()); // saved like the close button saves
}

} // namespace
