/*
 * Checks a sample rate converter by cutting one conversion into calls of different sizes and
 * comparing the outputs. The calls follow a fixed order: ask InputFor how many source samples the
 * next n outputs need, then hand Process just that many. ConvertInCalls does this over a whole
 * source, while the tests also drive the converter directly to count what it asks for and to watch
 * for allocations.
 */
#include "audio/streams/RateConverter.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

/** A converter fed in calls of `sizes` outputs each (cycled), each call given what InputFor asks. */
std::vector<float> ConvertInCalls(const RateRatio& ratio, const std::vector<float>& source, int total, const std::vector<int>& sizes)
{
    RateConverter converter(ratio, 4096);
    std::vector<float> out((size_t) total);
    size_t taken = 0;
    for (int done = 0, k = 0; done < total; ++k)
    {
        const int n = std::min(sizes[(size_t) k % sizes.size()], total - done);
        // The answer depends on the fraction left by the calls before, so it is asked anew for
        // each call, before Process moves the converter on.
        const int need = converter.InputFor(n);
        std::vector<float> in((size_t) need, 0.0f); // silence past the source's end
        for (int i = 0; i < need && taken + (size_t) i < source.size(); ++i)
            in[(size_t) i] = source[taken + (size_t) i];
        taken += (size_t) need;
        converter.Process(in.data(), need, out.data() + done, n);
        done += n;
    }
    return out;
}

TEST(RateConverter, CallsCutAnyWayGiveTheSameSamplesAndReadExactlyTheRatio)
{
    juce::Random random(11);
    std::vector<float> source(20000);
    for (auto& v : source)
        v = random.nextFloat() - 0.5f;
    for (const auto& [from, to] : { std::pair { 44100.0, 48000.0 }, std::pair { 48000.0, 44100.0 }, std::pair { 8000.0, 48000.0 },
                                    std::pair { 96000.0, 44100.0 }, std::pair { 22050.0, 44100.0 } })
    {
        SCOPED_TRACE(testing::Message() << from << " -> " << to);
        const RateRatio ratio = RateRatio::Of(from, to);
        const int total = (int) ratio.ToOutput(source.size());
        const auto whole = ConvertInCalls(ratio, source, total, { 4096 });
        for (const auto& sizes : { std::vector<int> { 1 }, std::vector<int> { 441 }, std::vector<int> { 1024, 7, 513, 2000 } })
        {
            const auto cut = ConvertInCalls(ratio, source, total, sizes);
            // Compared for equality, not closeness: where a call ends must not change even the
            // last bit.
            for (int i = 0; i < total; ++i)
                ASSERT_EQ(cut[(size_t) i], whole[(size_t) i]) << "output " << i << ", calls of " << sizes.front();
        }

        // However the calls fall, after n outputs the converter has asked for the source up to n x from / to
        // plus the same look-ahead: the fraction is carried, never rounded away.
        RateConverter converter(ratio, 4096);
        int64_t asked = 0, outputs = 0;
        std::vector<float> in((size_t) converter.MaxInputFor(4096)), out(4096);
        for (const int n : { 1024, 1024, 1023, 1, 3000, 441, 440, 512, 256 })
        {
            const int need = converter.InputFor(n);
            converter.Process(in.data(), need, out.data(), n);
            asked += need;
            outputs += n;
        }
        RateConverter fresh(ratio, 4096);
        // Output 0 lies at source position 0, so what a new converter asks for one output is the
        // look-ahead. The nine calls give 7721 outputs; from 22050 to 44100 the last one, number
        // 7720, lies at source 3860, so asked must be 3860 plus that look-ahead.
        const int64_t lookAhead = fresh.InputFor(1) - (int64_t) ratio.ToSource(0);
        EXPECT_EQ(asked, (int64_t) ratio.ToSource((uint64_t) outputs - 1) + lookAhead);
    }
}

TEST(RateConverter, ConvertingAllocatesNothing)
{
    RateConverter converter(RateRatio::Of(44100.0, 48000.0), 1024);
    std::vector<float> in((size_t) converter.MaxInputFor(1024), 0.25f), out(1024);
    // Built after the converter and both vectors, so that only Process, InputFor and Reset run
    // while it counts.
    plexo::test::AllocationCounter allocations;
    for (int k = 0; k < 16; ++k)
        converter.Process(in.data(), converter.InputFor(1024), out.data(), 1024);
    converter.Reset(17, 30);
    converter.Process(in.data(), converter.InputFor(1024), out.data(), 1024);
    EXPECT_EQ(allocations.Count(), 0u);
}

} // namespace
