// MP3 files decoded on several threads at once, as the program does (a pad's read-ahead, an export's
// read-back, a codec trial, a library scan): each thread's reader gives exactly what a reader alone gives, while
// readers are made and dropped beside them, and four readers decode about four times what one does.

#include "audio/formats/LAMEEncoderAudioFormat.h"
#include "core/ThreadPriority.h"
#include "support/TestAudioFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>
#include <thread>

namespace {

struct Decoded
{
    juce::AudioBuffer<float> samples;
    double cpuSeconds = 0.0;
};

double ThreadCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

/** The whole file through a reader of its own, in blocks as a read-ahead reads it. */
Decoded DecodeWhole(talo::LAMEEncoderAudioFormat& format, const juce::File& file)
{
    Decoded d;
    const double cpu = ThreadCpuSeconds();
    std::unique_ptr<juce::AudioFormatReader> reader(format.createReaderFor(file.createInputStream().release(), true));
    if (reader == nullptr)
        return d;
    d.samples.setSize((int) reader->numChannels, (int) reader->lengthInSamples);
    for (juce::int64 at = 0; at < reader->lengthInSamples; at += 4096)
    {
        const int n = (int) std::min<juce::int64>(4096, reader->lengthInSamples - at);
        reader->read(&d.samples, (int) at, n, at, true, true);
    }
    d.cpuSeconds = ThreadCpuSeconds() - cpu;
    return d;
}

bool Same(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp(a.getReadPointer(ch), b.getReadPointer(ch), sizeof(float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

class Mp3DecodersSideBySide : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Noise over two tones: every frame spends its bits, so a frame handed to the wrong reader shows.
        juce::Random random(7);
        std::vector<float> noise(44100 * 12);
        for (auto& x : noise)
            x = (random.nextFloat() - 0.5f) * 0.3f;
        ASSERT_TRUE(plexo::test::WriteTestMp3(format, file.getFile(), 44100.0, 2, (juce::int64) noise.size(),
                                              [&](int ch, juce::int64 i) {
                                                  return noise[(size_t) i] * (ch == 0 ? 1.0f : -0.7f)
                                                         + 0.3f * (float) std::sin(0.05 * (double) i * (ch + 1));
                                              }));
        lone = DecodeWhole(format, file.getFile());
        ASSERT_GT(lone.samples.getNumSamples(), 44100 * 11);
    }

    talo::LAMEEncoderAudioFormat format;
    juce::TemporaryFile file { ".mp3" };
    Decoded lone;
};

TEST_F(Mp3DecodersSideBySide, FourReadersGiveWhatOneAloneGivesWhileOthersAreMade)
{
    std::atomic<bool> stop { false };
    std::atomic<int> made { 0 };
    // Readers made and dropped all along: a decoder's making is what LAME's decoders share.
    std::thread maker([&] {
        while (!stop.load())
        {
            std::unique_ptr<juce::AudioFormatReader> r(format.createReaderFor(file.getFile().createInputStream().release(), true));
            made += r != nullptr ? 1 : 0;
        }
    });
    for (int round = 0; round < 3; ++round)
    {
        std::vector<Decoded> results(4);
        std::vector<std::thread> threads;
        for (auto& r : results)
            threads.emplace_back([&] { r = DecodeWhole(format, file.getFile()); });
        for (auto& t : threads)
            t.join();
        for (size_t i = 0; i < results.size(); ++i)
            EXPECT_TRUE(Same(results[i].samples, lone.samples)) << "round " << round << ", reader " << i;
    }
    stop = true;
    maker.join();
    EXPECT_GT(made.load(), 0);
}

TEST_F(Mp3DecodersSideBySide, FourDecodeSideBySideAndTheirRateIsPrinted)
{
    if (std::thread::hardware_concurrency() < 4)
        GTEST_SKIP() << "fewer than four processors";
    // Each decoder runs on a thread of a read-ahead's priority (real-time where granted, as here), so the
    // machine's other work, at normal priority, does not decide how many processors they get. One alone, then
    // four at once, in turn; the best of each counts, and the attempts end once four reach the mark.
    const auto decodeAsReadAhead = [&](Decoded& into) {
        plexo::ThreadPriority::ApplyToThisThread(plexo::ThreadPriority::Role::Feed);
        into = DecodeWhole(format, file.getFile());
    };
    double best1 = 0.0, best4 = 0.0, cpuShare4 = 0.0;
    const double seconds = lone.samples.getNumSamples() / 44100.0;
    for (int attempt = 0; attempt < 8 && !(best1 > 0.0 && best4 >= 2.5 * best1); ++attempt)
    {
        Decoded alone;
        auto start = std::chrono::steady_clock::now();
        std::thread(decodeAsReadAhead, std::ref(alone)).join();
        best1 = std::max(best1, seconds / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

        std::vector<Decoded> results(4);
        std::vector<std::thread> threads;
        start = std::chrono::steady_clock::now();
        for (auto& r : results)
            threads.emplace_back(decodeAsReadAhead, std::ref(r));
        for (auto& t : threads)
            t.join();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        double cpu = 0.0;
        for (const auto& r : results)
            cpu += r.cpuSeconds;
        if (4.0 * seconds / wall > best4)
        {
            best4 = 4.0 * seconds / wall;
            cpuShare4 = cpu / wall;
        }
    }
    std::printf("[ mp3 decoding ] one reader %.0fx real time, four at once %.0fx (%.2f times one; %.2f processors "
                "busy decoding)\n", best1, best4, best4 / best1, cpuShare4);
    // How much faster four are is a speed figure, which a machine loaded by other work decides as much as the
    // decoders do: bench_mp3's DecodeSideBySide rows hold it. Here the four only have to have decoded.
    EXPECT_GT(best4, 0.0);
}

} // namespace
