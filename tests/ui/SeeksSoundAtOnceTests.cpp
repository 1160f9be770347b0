// The recordings player's seeks in real time, made as the user makes them: a click on the overview waveform,
// the next-marker button and the skip-back button, while the player is rendered at a card's block pace. The
// new place must sound within one block (then fades in over 10 ms), nothing of the old place may follow the
// seek, and after a seek to 90 % the file plays on to its last sample.

#include "ui/recordings/PlaybackPanel.h"
#include "ui/recordings/TransportPanel.h"

#include "PacedPlayers.h"
#include "MessageLoop.h"
#include "PlaybackRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

using namespace plexo::test;

constexpr double rate = 48000.0;

class SeeksSoundAtOnce : public PlaybackRig, public ::testing::WithParamInterface<int>
{
protected:
    SeeksSoundAtOnce()
    {
        panel = std::make_unique<PlaybackPanel>(player, *library, formats, nextMarker, previousMarker);
        panel->setSize(600, 300);
        transport = std::make_unique<TransportPanel>(player, *library, nextMarker, previousMarker);
        transport->setSize(400, 45);
    }
    ~SeeksSoundAtOnce() override
    {
        transport.reset();
        panel.reset();
    }

    /** Noise over an offset, so no sample is zero and every place in the file is its own. */
    juce::File NoiseRecording(double seconds)
    {
        const auto file = folder.getChildFile("noise.wav");
        juce::Random random(7);
        EXPECT_TRUE(WriteTestWav(file, rate, 1, static_cast<juce::int64>(seconds * rate),
                                 [&](int, juce::int64) { return 0.1f + 0.4f * random.nextFloat(); }));
        return file;
    }

    juce::MouseEvent Event(juce::Component& c, juce::Point<float> at) const
    {
        const auto t = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, {},
                                juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, t, at, t, 1,
                                false);
    }

    std::unique_ptr<PlaybackPanel> panel;
    std::unique_ptr<TransportPanel> transport;
};

/** Where a seek was heard: the first kept sample of the new place (its fade-in's first, at gain 0) and the file
    sample it starts at; -1 when none was found. */
struct Heard
{
    int64_t at = -1;
    int64_t from = -1;
};

/** Looks for the new place after kept sample `after`: the file from some sample s near `near` on, past the
    fade-in, sample for sample. */
Heard FindNewPlace(const KeptSound& kept, int64_t after, const std::vector<float>& file, int64_t near, int ramp,
                   int64_t within)
{
    const auto total = static_cast<int64_t>(kept.count.load());
    for (int64_t s = std::max<int64_t>(0, near - within); s <= near; ++s)
        for (int64_t t = after; t < std::min(total - ramp - 16, after + within); ++t)
        {
            bool same = true;
            for (int m = 0; m < 16 && same; ++m)
                same = s + ramp + m < (int64_t) file.size()
                       && kept.samples[(size_t) (t + ramp + m)] == file[(size_t) (s + ramp + m)];
            if (same)
                return { t, s };
        }
    return {};
}

TEST_P(SeeksSoundAtOnce, ByOverviewMarkerAndSkipTheNewPlaceSoundsWithinABlockAndTheEndPlays)
{
    const int block = GetParam();
    const auto path = NoiseRecording(40.0);
    const auto file = FileSamples(formats, path);
    AddLibraryItem();
    player.sampleRate.Set(rate);
    player.bufferSize.Set(static_cast<uint64_t>(block));
    player.path.Set(path.getFullPathName());
    panel->active.Set(true);
    const auto L = static_cast<int64_t>(player.GetLength());
    ASSERT_EQ(L, static_cast<int64_t>(file.size()));
    const int ramp = static_cast<int>(std::ceil(rate * 0.01));

    KeptSound kept(60.0);
    PlayerPacer pacer({ { &player, &kept } }, block, rate, false);
    player.Play();
    RunMessageLoopFor(500);

    struct Seek
    {
        const char* by;
        std::function<void()> make;
    };
    auto& overview = panel->GetOverview();
    const float width = static_cast<float>(overview.getWidth());
    const Seek seeks[] = {
        { "overview click at 25 %", [&] { overview.mouseDown(Event(overview, { width * 0.25f, 5.0f })); overview.mouseUp(Event(overview, { width * 0.25f, 5.0f })); } },
        { "next-marker button", [&] { nextMarker.Set(static_cast<uint64_t>(20.5 * rate)); transport->buttonClicked(&transport->GetNextMarkerButton()); } },
        { "skip-back button", [&] { transport->SkipBack(); } },
        { "overview click at 90 %", [&] { overview.mouseDown(Event(overview, { width * 0.9f, 5.0f })); overview.mouseUp(Event(overview, { width * 0.9f, 5.0f })); } },
    };
    // Kept samples just before the command was made and once it had returned, where the new place sounded.
    struct Made
    {
        int64_t before, command;
        Heard heard;
    };
    std::vector<Made> made;
    for (const auto& seek : seeks)
    {
        SCOPED_TRACE(seek.by);
        const auto from = static_cast<int64_t>(player.position.load());
        // The card goes on between these looks and the command: on a busy machine this thread may wait a while
        // after either. What was kept before the first is still the old place; the new place starts after it.
        const auto before = static_cast<int64_t>(kept.count.load());
        seek.make();
        const auto command = static_cast<int64_t>(kept.count.load());
        const auto near = static_cast<int64_t>(player.position.load());
        ASSERT_GT(std::llabs(near - from), static_cast<long long>(rate)) << "the seek moved the player";
        if (&seek == &seeks[std::size(seeks) - 1])
            ASSERT_TRUE(RunMessageLoopUntil([&] { return !player.IsPlayRequested() && !player.IsTimerRunning(); }))
                << "the player ends by itself";
        else
            RunMessageLoopFor(400);
        const auto h = FindNewPlace(kept, before, file, near, ramp, static_cast<int64_t>(rate * 0.2));
        ASSERT_GE(h.at, 0) << "the new place sounds";
        made.push_back({ before, command, h });
        const auto late = std::max<int64_t>(0, h.at - command);
        std::printf("[ seeks ] %3d-sample blocks, %-24s: to file sample %lld, heard %lld samples (%.2f ms) after "
                    "the command, full level %.2f ms after it\n",
                    block, seek.by, (long long) h.from, (long long) late, late * 1000.0 / rate,
                    (late + ramp) * 1000.0 / rate);
        EXPECT_LE(late, block) << "heard within one block";
        for (int64_t k = command; k < h.at; ++k)
            ASSERT_EQ(kept.samples[(size_t) k], 0.0f) << "nothing of the old place after the seek, sample " << k;
    }
    pacer.Stop();

    // From each new place on, the file sample for sample (the seek's fade-in and the end's fade-out aside)
    // up to the next command; after the last, to the file's last sample.
    for (size_t i = 0; i < made.size(); ++i)
    {
        SCOPED_TRACE(seeks[i].by);
        const auto h = made[i].heard;
        // A stretch ends where the next seek was about to be made.
        const auto until = i + 1 < made.size() ? made[i + 1].before : static_cast<int64_t>(kept.count.load());
        int64_t wrong = 0, firstWrong = -1, lastSounded = -1;
        for (int64_t k = h.at; k < until; ++k)
        {
            const int64_t j = k - h.at, f = h.from + j;
            const float got = kept.samples[(size_t) k];
            if (f >= L)
            {
                if (got != 0.0f)
                    ++wrong;
                continue;
            }
            lastSounded = f;
            const bool fades = j < ramp || f >= L - ramp;
            const bool ok = fades ? std::abs(got) <= std::abs(file[(size_t) f]) * 1.0001f && (got != 0.0f || j == 0)
                                  : got == file[(size_t) f];
            if (!ok && wrong++ == 0)
                firstWrong = j;
        }
        EXPECT_EQ(wrong, 0) << "first " << firstWrong << " samples after the new place began";
        if (i + 1 == made.size())
        {
            EXPECT_EQ(lastSounded, L - 1) << "the file's last sample played";
            EXPECT_NE(kept.samples[(size_t) (h.at + (L - 1 - h.from))], 0.0f) << "and was heard";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, SeeksSoundAtOnce, ::testing::Values(64, 128));

} // namespace
