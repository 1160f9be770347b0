// The waveform thumbnail: file lists, layout, page recycling, column values and drawing.

#include "support/HangBound.h"
#include "ui/toolkit/WaveformThumbnail.h"

#include "audio/formats/LAMEEncoderAudioFormat.h"

#include "Screenshot.h"
#include "TestAudioFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>

namespace {

using plexo::test::WriteTestWav;

constexpr float kPi = 3.14159265f;

// Owns the format manager, a temporary folder and the one current thumbnail that a test works on.
// A test writes its audio into the folder, gets a thumbnail from Make, sets properties on it, and
// reads results only after waiting: WaitFilled for the worker's column values, Settle for the
// retry timers. No message loop runs here, so Settle calls the timer callbacks itself and Paint
// draws straight into an image.
class WaveformThumbnailTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        formats.registerBasicFormats();
        // A fatal failure here makes googletest skip the test body, so no test runs without its
        // folder.
        ASSERT_TRUE(folder.createDirectory());
    }
    void TearDown() override
    {
        // The thumbnail goes before the folder, so that the files it was given are still there for
        // as long as it exists.
        thumbnail.reset();
        folder.deleteRecursively();
    }

    juce::File Wav(const juce::String& name, double rate, int channels, juce::int64 samples,
                   const std::function<float(int, juce::int64)>& sample)
    {
        auto f = folder.getChildFile(name + ".wav");
        // EXPECT and not ASSERT, because the ASSERT macros only work in functions that return
        // void. After a failed write the path is still returned and the test goes on, already
        // marked as failed.
        EXPECT_TRUE(WriteTestWav(f, rate, channels, samples, sample));
        return f;
    }
    // One channel of 440 Hz that starts at phase zero. A 10 ms column at 48 kHz holds 480 samples,
    // or 4.4 periods, so it reaches both the positive and the negative peak.
    juce::File Sine(const juce::String& name, double rate, juce::int64 samples, float amplitude = 0.5f)
    {
        return Wav(name, rate, 1, samples, [=](int, juce::int64 i) {
            return amplitude * std::sin(2.0f * kPi * 440.0f * float(i) / float(rate));
        });
    }

    /** A thumbnail 100 x 100 with 10-pixel columns, 48 kHz and 100 ms a screen. */
    WaveformThumbnail& Make(std::unique_ptr<DBCurve> curve = nullptr, int width = 100)
    {
        // This destroys the thumbnail of an earlier call, so a reference that call returned must
        // not be used afterwards.
        thumbnail = std::make_unique<WaveformThumbnail>(formats, std::move(curve));
        thumbnail->columnWidth.Set(10);
        thumbnail->sampleRate.Set(48000.0);
        // One pixel is 48 samples at 48 kHz, so a 10-pixel column covers 480 samples and the
        // 100-pixel width covers 4800. The sample positions expected in the tests below follow
        // from these numbers.
        thumbnail->pixelsPerMillisecond.Set(1.0);
        thumbnail->setBounds(0, 0, width, 100);
        return *thumbnail;
    }

    /** Waits for the worker (not a timer) to fill the pages. */
    static bool WaitFilled(const WaveformThumbnail& t)
    {
        return plexo::test::PollUntil([&t] { return t.IsFilled(); });
    }

    /** Drives the retry timers until they stop (the pages or layout have moved), however long the worker
        they wait for takes to get a core. */
    static void Settle(WaveformThumbnail& t)
    {
        // The result of the poll is dropped, so running out of time is not reported here. The
        // checks that follow in the calling test have to notice it.
        plexo::test::PollUntil(
            [&t] {
                if (t.isTimerRunning(1))
                    t.timerCallback(1);
                if (t.isTimerRunning(0))
                    t.timerCallback(0);
                // Asked after the callbacks and not before, since a callback may stop its own
                // timer or start the other one.
                return !t.isTimerRunning(0) && !t.isTimerRunning(1);
            },
            std::chrono::microseconds(50));
    }

    static juce::Image Paint(WaveformThumbnail& t)
    {
        // The image starts out transparent, which differs from white. A pixel that paint leaves
        // untouched therefore counts as ink in AnyInk and fails a comparison with white.
        juce::Image image(juce::Image::ARGB, t.getWidth(), t.getHeight(), true);
        juce::Graphics g(image);
        t.paint(g);
        return image;
    }

    // Only meaningful while the background is white, as it is for thumbnails from Make, which
    // leaves the colours at their defaults.
    static bool AnyInk(const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt(x, y) != juce::Colours::white)
                    return true;
        return false;
    }

    juce::AudioFormatManager formats;
    // The random suffix keeps test processes that run at the same time out of each other's files.
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("waveform-" + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()));
    // Declared last so that it is destroyed first, before the format manager it was constructed
    // with.
    std::unique_ptr<WaveformThumbnail> thumbnail;
};

TEST_F(WaveformThumbnailTest, JoinedFilesMakeOneTimeline)
{
    const auto a = Sine("a", 48000.0, 48000), b = Sine("b", 48000.0, 48000);
    // Each file lasts one second, so the joined length is two seconds at the timeline's rate and
    // not at the files' own: 2 x 48000 = 96000, or 2 x 44100 = 88200.
    for (const auto& [rate, length] : { std::pair { 48000.0, 96000ull }, std::pair { 44100.0, 88200ull } })
    {
        auto& t = Make();
        t.sampleRate.Set(rate);
        t.files.Set(juce::StringArray(a.getFullPathName(), b.getFullPathName()));
        EXPECT_EQ(t.GetTotalLength(), length) << rate;
        EXPECT_TRUE(t.isThreadRunning());
    }
    // A timeline rate that changes after the files were opened re-times them, as it does the player.
    auto& t = Make();
    t.sampleRate.Set(48000.0);
    t.files.Set(juce::StringArray(a.getFullPathName(), b.getFullPathName()));
    t.sampleRate.Set(44100.0);
    Settle(t);
    EXPECT_EQ(t.GetTotalLength(), 88200u);
}

TEST_F(WaveformThumbnailTest, NothingIsDrawnForInvalidInput)
{
    const auto good = Sine("good", 48000.0, 48000);
    // workerStopped is true for the inputs that give no usable file list. False means only that
    // the worker's state is not checked, as the file itself is good there and just the layout is
    // impossible.
    struct Case { const char* what; std::function<void(WaveformThumbnail&)> apply; bool workerStopped; };
    const Case cases[] = {
        { "empty path", [](auto& t) { t.file.Set(""); }, true },
        { "missing file", [&](auto& t) { t.file.Set(folder.getChildFile("none.wav").getFullPathName()); }, true },
        { "one file missing",
          [&](auto& t) { t.files.Set({ good.getFullPathName(), folder.getChildFile("x.wav").getFullPathName() }); }, true },
        { "a folder", [&](auto& t) { t.file.Set(folder.getFullPathName()); }, true },
        { "sample rate 0", [&](auto& t) { t.sampleRate.Set(0.0); t.file.Set(good.getFullPathName()); }, false },
        { "column width 0", [&](auto& t) { t.columnWidth.Set(0); t.file.Set(good.getFullPathName()); }, false },
        { "narrower than a column", [&](auto& t) { t.setSize(5, 100); t.file.Set(good.getFullPathName()); }, false },
        { "zoom not finite",
          [&](auto& t) { t.file.Set(good.getFullPathName()); t.pixelsPerMillisecond.Set(std::numeric_limits<double>::infinity()); },
          false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto& t = Make();
        c.apply(t);
        // Zero samples per column is how the thumbnail reports that it has no layout.
        EXPECT_EQ(t.GetSamplesPerColumn(), 0.0);
        EXPECT_FALSE(AnyInk(Paint(t)));
        if (c.workerStopped)
        {
            EXPECT_FALSE(t.isThreadRunning());
        }
        t.timerCallback(0); // the layout retry stays harmless
        EXPECT_FALSE(AnyInk(Paint(t)));
    }
}

TEST_F(WaveformThumbnailTest, TheFirstColumnStartsUnderThePlayHead)
{
    auto& t = Make();
    t.playHeadX.Set(50);
    t.file.Set(Sine("sine", 48000.0, 48000).getFullPathName());
    ASSERT_TRUE(WaitFilled(t));
    const auto image = Paint(t);
    plexo::test::SaveScreenshot(image, "waveform-start");
    for (int x = 0; x < 50; ++x)
        for (int y = 0; y < 100; ++y)
            ASSERT_EQ(image.getPixelAt(x, y), juce::Colours::white) << x << "," << y;
    // The first column covers x 50 to 59, and 53 lies inside its bar. The centre line is at y 50
    // and full scale is 50 pixels, so an amplitude of 0.5 spans about y 25 to 75: 30 is inside the
    // bar and 20 is above it.
    EXPECT_EQ(image.getPixelAt(53, 50), juce::Colours::black);
    EXPECT_EQ(image.getPixelAt(53, 30), juce::Colours::black) << "a 0.5 sine reaches a quarter height";
    EXPECT_EQ(image.getPixelAt(53, 20), juce::Colours::white);
}

TEST_F(WaveformThumbnailTest, PagesRecycleForwardAndBack)
{
    auto& t = Make();
    t.file.Set(Sine("long", 48000.0, 48000 * 10).getFullPathName());
    // Reads the three pages by index, so the comparisons also prove that the blocks stay in
    // timeline order after a page has been reused at the other end.
    const auto starts = [&] {
        return std::vector<double> { t.GetBlock(0).start, t.GetBlock(1).start, t.GetBlock(2).start };
    };
    // The pages are one width apart, 4800 samples. The values are whole numbers that a double
    // holds exactly, so comparing for equality is sound.
    EXPECT_EQ(starts(), (std::vector<double> { 0.0, 4800.0, 9600.0 }));

    // 10000 lies in the page from 9600 to 14400, the last of the three, so the pages move on by
    // one and that page becomes the middle one.
    t.position.Set(10000); // into the last page
    Settle(t);
    EXPECT_EQ(starts(), (std::vector<double> { 4800.0, 9600.0, 14400.0 }));
    t.position.Set(15000);
    Settle(t);
    EXPECT_EQ(starts(), (std::vector<double> { 9600.0, 14400.0, 19200.0 }));

    t.position.Set(10000); // into the first page, a whole span before it
    Settle(t);
    EXPECT_EQ(starts(), (std::vector<double> { 4800.0, 9600.0, 14400.0 }));

    t.position.Set(200000); // far away: a new layout around the position
    Settle(t);
    // 200000 lies in the page that starts at 41 x 4800 = 196800. The layout begins one page
    // earlier, which again puts the position in the middle page.
    EXPECT_EQ(starts(), (std::vector<double> { 192000.0, 196800.0, 201600.0 }));
    ASSERT_TRUE(WaitFilled(t));
}

TEST_F(WaveformThumbnailTest, AJumpWhileTheWorkerFillsStillGetsFilled)
{
    // A jump far out of the pages that finds the worker busy used to leave the layout marked invalid after
    // the retry had laid it out again, so nothing was ever filled.
    auto& t = Make();
    t.file.Set(Sine("jumps", 48000.0, 48000 * 60).getFullPathName());
    // A fixed seed repeats the same jumps in each run; only the timing against the worker varies.
    juce::Random random(3);
    for (int jump = 0; jump < 400; ++jump)
    {
        // Staying below 59 of the 60 seconds keeps the three pages around the position, 14400
        // samples in all, inside the file.
        t.position.Set(random.nextInt(48000 * 59));
        Settle(t);
        // Pauses of differing length, under 300 microseconds, let the next jump meet the worker at
        // different stages of its filling.
        std::this_thread::sleep_for(std::chrono::microseconds(random.nextInt(300)));
    }
    ASSERT_TRUE(WaitFilled(t));
}

TEST_F(WaveformThumbnailTest, ColumnValues)
{
    // Samples between -0.2 and 0.5, and silence.
    const auto ramp = Wav("ramp", 48000.0, 2, 48000, [](int ch, juce::int64 i) { return ch == 0 ? (i % 2 ? 0.5f : -0.2f) : 0.0f; });
    const auto silence = Wav("silence", 48000.0, 1, 48000, [](int, juce::int64) { return 0.0f; });
    struct Case { const char* what; juce::File file; bool mirrored; float lo, hi; };
    const Case cases[] = {
        { "plain", ramp, false, -0.2f, 0.5f },
        { "mirrored", ramp, true, -0.5f, 0.5f },
        { "silence", silence, false, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto& t = Make();
        t.mirrored.Set(c.mirrored);
        t.file.Set(c.file.getFullPathName());
        ASSERT_TRUE(WaitFilled(t));
        // Column 3 of the first page covers samples 1440 to 1919 and pixels 30 to 39, which is why
        // the drawing is checked at x 33.
        const auto [lo, hi] = WaveformThumbnail::UnpackColumn(t.GetBlock(0).columns[3].load());
        EXPECT_NEAR(lo, c.lo, 1e-3f);
        EXPECT_NEAR(hi, c.hi, 1e-3f);
        const auto image = Paint(t);
        EXPECT_EQ(image.getPixelAt(33, 50), juce::Colours::black) << "every column has a bar on the centre line";
        if (c.lo == 0.0f && c.hi == 0.0f)
        {
            EXPECT_EQ(image.getPixelAt(33, 40), juce::Colours::white) << "silence is a square of the bar width";
        }
    }
}

TEST_F(WaveformThumbnailTest, QuietValuesFollowTheCurve)
{
    // The curve is a straight line from -60 dB to full scale, so -40 dB maps to (-40 + 60) / 60 =
    // 1/3. The sign is kept, which gives -1/3 for the lower value. Without the curve both would
    // stay near 0.01.
    auto& t = Make(std::make_unique<DBCurve>(std::vector<DBCurve::Point> { { -60.0f, 0.0f }, { 0.0f, 1.0f } }));
    t.file.Set(Sine("quiet", 48000.0, 48000, 0.01f).getFullPathName()); // -40 dB
    ASSERT_TRUE(WaitFilled(t));
    const auto [lo, hi] = WaveformThumbnail::UnpackColumn(t.GetBlock(0).columns[3].load());
    EXPECT_NEAR(hi, 1.0f / 3.0f, 0.01f);
    EXPECT_NEAR(lo, -1.0f / 3.0f, 0.01f);
}

TEST_F(WaveformThumbnailTest, AnMp3Draws)
{
    talo::LAMEEncoderAudioFormat mp3Format;
    // The manager takes ownership of the format it is given, so it gets an instance of its own,
    // apart from the local one that makes the writer.
    formats.registerFormat(new talo::LAMEEncoderAudioFormat(), false);
    const auto mp3 = folder.getChildFile("tone.mp3");
    {
        juce::StringPairArray metadata;
        metadata.set(talo::LAMEEncoderAudioFormat::ignoreSeekTableKey, "1");
        auto stream = mp3.createOutputStream();
        ASSERT_NE(stream, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer(mp3Format.createWriterFor(stream.get(), 48000.0, 1, 16, metadata, 0));
        ASSERT_NE(writer, nullptr);
        // The writer owns the stream only once it has been created. Releasing it after the check
        // means that the stream is still deleted here when no writer could be made, and not
        // deleted twice when one was.
        stream.release();
        juce::AudioBuffer<float> buffer(1, 48000);
        for (int i = 0; i < 48000; ++i)
            buffer.setSample(0, i, 0.5f * std::sin(2.0f * kPi * 440.0f * float(i) / 48000.0f));
        // The enclosing block ends after this line and destroys the writer, which completes the
        // file before the thumbnail opens it.
        ASSERT_TRUE(writer->writeFromAudioSampleBuffer(buffer, 0, 48000));
    }
    auto& t = Make();
    t.file.Set(mp3.getFullPathName());
    // A lower bound and not 48000, because MP3 stores whole frames and the decoded length need not
    // equal the number of samples written.
    EXPECT_GT(t.GetTotalLength(), 40000u);
    ASSERT_TRUE(WaitFilled(t));
    EXPECT_TRUE(AnyInk(Paint(t)));
}

TEST_F(WaveformThumbnailTest, Screenshots)
{
    const auto music = Wav("music", 48000.0, 2, 48000 * 30, [](int ch, juce::int64 i) {
        const float t = float(i) / 48000.0f;
        const float envelope = 0.5f + 0.5f * std::sin(2.0f * kPi * 0.3f * t);
        return envelope * envelope * 0.8f * std::sin(2.0f * kPi * (220.0f + float(ch) * 3.0f) * t);
    });
    // zoom is in pixels per millisecond, written as width over duration: 1000 / 10000 shows ten
    // seconds on the 1000-pixel width, and 1000 / 30000 shows the whole 30-second file.
    struct Shot { const char* name; int columnWidth; double zoom; bool mirrored; bool curved; std::uint64_t position; };
    const Shot shots[] = {
        { "waveform-scrolling", 11, 1000.0 / 10000.0, false, false, 48000 * 12 },
        { "waveform-overview", 6, 1000.0 / 30000.0, false, false, 0 },
        { "waveform-mirrored", 11, 1000.0 / 10000.0, true, false, 48000 * 12 },
        { "waveform-curved", 11, 1000.0 / 10000.0, true, true, 48000 * 12 },
    };
    for (const auto& s : shots)
    {
        auto curve = s.curved ? std::make_unique<DBCurve>(std::vector<DBCurve::Point> {
                                    { -60.0f, 0.0f }, { -40.0f, 0.04f }, { -24.0f, 0.232f }, { -12.0f, 0.424f },
                                    { -6.0f, 0.616f }, { -3.0f, 0.808f }, { 0.0f, 1.0f } })
                              : nullptr;
        thumbnail = std::make_unique<WaveformThumbnail>(formats, std::move(curve));
        auto& t = *thumbnail;
        t.columnWidth.Set(s.columnWidth);
        t.backgroundColour.Set(juce::Colour(0xff1e1e1e));
        t.waveformColour.Set(juce::Colour(0xff4fc3f7));
        t.mirrored.Set(s.mirrored);
        t.sampleRate.Set(48000.0);
        t.pixelsPerMillisecond.Set(s.zoom);
        t.setBounds(0, 0, 1000, 100);
        // At the start of the file the play head sits at the left edge, so no blank half is drawn.
        // Otherwise it is in the centre, and a position of 12 s shows 7 s to 17 s.
        t.playHeadX.Set(s.position == 0 ? 0 : 500);
        t.position.Set(s.position);
        t.file.Set(music.getFullPathName());
        ASSERT_TRUE(WaitFilled(t)) << s.name;
        // The images are for a person to look at. The test checks only that they were written, not
        // what they show.
        EXPECT_TRUE(plexo::test::SaveScreenshot(Paint(t), s.name).existsAsFile());
    }
}

TEST_F(WaveformThumbnailTest, WaveformStressPositionAndZoomWhileFilling)
{
    // Ten minutes of stereo at 48 kHz.
    const auto longFile = Wav("ten-minutes", 48000.0, 2, 48000LL * 600, [](int ch, juce::int64 i) {
        return 0.25f * std::sin(float(i % 48000) * 0.05f + float(ch));
    });
    auto& t = Make(nullptr, 1000);
    t.file.Set(longFile.getFullPathName());
    std::mt19937 random(7);
    std::uniform_int_distribution<std::uint64_t> where(0, 48000ull * 600);
    // On a width of 1000 pixels this ranges from 100 s on the screen down to half a second.
    std::uniform_real_distribution<double> zoom(0.01, 2.0);
    double lastZoom = 1.0;
    std::uint64_t lastPosition = 0;
    for (int i = 0; i < 20000; ++i)
    {
        if (i % 10 == 0)
            t.pixelsPerMillisecond.Set(lastZoom = zoom(random));
        else
            t.position.Set(lastPosition = where(random));
        if (i % 3 == 0)
        {
            // Called whether or not the timers are running, so the callbacks must also cope with
            // having nothing to retry.
            t.timerCallback(0);
            t.timerCallback(1);
        }
        // The picture is thrown away; what matters is that painting runs while the worker may be
        // writing columns.
        if (i % 100 == 0)
            Paint(t);
    }

    // Once the churn stops, the thumbnail fills and draws what the last position and zoom show, exactly as one
    // set there at once.
    Settle(t);
    ASSERT_TRUE(WaitFilled(t));
    Settle(t);
    const auto churned = Paint(t);
    EXPECT_TRUE(AnyInk(churned));
    // Make destroys the churned thumbnail, so t must not be used from here on. Its picture is
    // already held in an image of its own.
    auto& direct = Make(nullptr, 1000);
    // Zoom and position are set before the file, so this thumbnail goes straight to the final view
    // without passing through others.
    direct.pixelsPerMillisecond.Set(lastZoom);
    direct.position.Set(lastPosition);
    direct.file.Set(longFile.getFullPathName());
    Settle(direct);
    ASSERT_TRUE(WaitFilled(direct));
    Settle(direct);
    const auto once = Paint(direct);
    // Counting the differences gives one failure with a total instead of a message for each of up
    // to 100000 pixels.
    int differing = 0;
    for (int y = 0; y < once.getHeight(); ++y)
        for (int x = 0; x < once.getWidth(); ++x)
            differing += once.getPixelAt(x, y) != churned.getPixelAt(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);
    thumbnail.reset();
}

} // namespace
