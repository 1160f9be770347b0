/*
 * Pins the numbers and the thread behaviour of a gain ramp that processFn advances one sample at a
 * time. Its state x is 2 at full gain and 1 at silence: release moves it down, attack moves it up,
 * and reaching the end switches to the matching idle mode. The factor for each direction follows
 * from a time in milliseconds and an observed sample rate, so the tests set those before they
 * step.
 */
#include "pads/ExpRamp.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

namespace {

struct Ramp
{
    // Set in the body, once ramp is already bound to rate, so the ramp learns the rate as a
    // change.
    explicit Ramp(double r = 48000.0) { rate.Set(r); }
    Property<double> rate { 0.0 };
    ExpRamp ramp { rate };

    // Steps until the ramp leaves its moving mode; returns the number of steps and the last gain.
    std::pair<int, float> RunToEnd(ExpRamp::Mode moving)
    {
        int steps = 0;
        float last = -1.0f;
        // The step that ends the ramp is counted and its gain is kept. The cap stops an endless
        // ramp from hanging the run; a ramp that is not in the given mode returns { 0, -1 }.
        while (ramp.GetMode() == moving && steps < 10000000)
        {
            last = ramp.processFn();
            ++steps;
        }
        return { steps, last };
    }
};

TEST(ExpRamp, NewRampHoldsUnity)
{
    Ramp r;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r.ramp.processFn(), 1.0f);
    EXPECT_EQ(r.ramp.x, 2.0f);
}

TEST(ExpRamp, ReleaseFactorAt48kHzAnd3s)
{
    Ramp r;
    r.ramp.releaseMs.Set(3000);
    EXPECT_EQ(r.ramp.GetReleaseFactor(), 0.99999517f);
}

TEST(ExpRamp, ReleaseAndAttackStepCounts)
{
    Ramp r;
    r.ramp.releaseMs.Set(3000);
    r.ramp.attackMs.Set(3000);

    r.ramp.SetReleaseMode();
    const auto [releaseSteps, releaseLast] = r.RunToEnd(ExpRamp::Mode::Release);
    // Nominally 3 s at 48 kHz is 144000 steps. Rounding the factors to float makes the release
    // slightly shorter and the attack slightly longer.
    EXPECT_EQ(releaseSteps, 143561);
    EXPECT_EQ(releaseLast, 0.0f);
    EXPECT_EQ(r.ramp.GetMode(), ExpRamp::Mode::IdleRelease);
    EXPECT_EQ(r.ramp.x, 1.0f);
    EXPECT_EQ(r.ramp.processFn(), 0.0f);

    r.ramp.SetAttackMode();
    const auto [attackSteps, attackLast] = r.RunToEnd(ExpRamp::Mode::Attack);
    EXPECT_EQ(attackSteps, 145373);
    EXPECT_EQ(attackLast, 1.0f);
    EXPECT_EQ(r.ramp.GetMode(), ExpRamp::Mode::IdleAttack);
}

TEST(ExpRamp, ZeroAttackFinishesInOneStep)
{
    Ramp r(44100.0);
    r.ramp.attackMs.Set(0);
    r.ramp.x = 1.0f;
    r.ramp.SetAttackMode();
    EXPECT_EQ(r.ramp.processFn(), 1.0f);
    EXPECT_EQ(r.ramp.GetMode(), ExpRamp::Mode::IdleAttack);
}

TEST(ExpRamp, InterruptedReleaseRisesFromWhereItStopped)
{
    Ramp r;
    r.ramp.attackMs.Set(1000);
    // The gain is the square of x - 1, so 1.5 stands for 0.25.
    r.ramp.x = 1.5f;
    r.ramp.SetAttackMode();
    const float first = r.ramp.processFn();
    EXPECT_GT(first, 0.25f);
    EXPECT_LT(first, 0.2501f);
    EXPECT_GT(r.ramp.processFn(), first);
}

TEST(ExpRamp, RateChangeRecomputesBothFactorsAndZeroRateKeepsThem)
{
    Property<double> rate { 0.0 };
    ExpRamp ramp(rate);
    ramp.attackMs.Set(100);
    ramp.releaseMs.Set(200);
    EXPECT_EQ(ramp.GetAttackFactor(), 1.0f); // no rate yet: nothing computed
    rate.Set(44100.0);
    const float attack44 = ramp.GetAttackFactor();
    EXPECT_GT(attack44, 1.0f);
    rate.Set(48000.0);
    // A higher rate spreads the same 100 ms over more steps, 4800 instead of 4410, so each factor
    // lies nearer to 1.
    EXPECT_LT(ramp.GetAttackFactor(), attack44);
    EXPECT_LT(ramp.GetReleaseFactor(), 1.0f);
    rate.Set(std::numeric_limits<double>::quiet_NaN());
    EXPECT_LT(ramp.GetReleaseFactor(), 1.0f);
}

TEST(ExpRamp, StepsAllocateNothing)
{
    Ramp r;
    // 10 ms is 480 steps, so the 1024 below cover the moving part, the switch to idle and the idle
    // mode.
    r.ramp.releaseMs.Set(10);
    r.ramp.SetReleaseMode();
    float sum = 0.0f;
    PLEXO_EXPECT_NO_ALLOCATION(for (int i = 0; i < 1024; ++i) sum += r.ramp.processFn());
    EXPECT_EQ(r.ramp.GetMode(), ExpRamp::Mode::IdleRelease);
    EXPECT_GE(sum, 0.0f);
}

// Run under the TSan preset: the audio thread steps while the message thread switches modes and times.
TEST(ExpRamp, RacingModeSwitchesStayInRange)
{
    Ramp r;
    std::atomic<bool> stop { false };
    std::atomic<bool> outOfRange { false };
    std::thread audio([&] {
        while (!stop.load())
            for (int i = 0; i < 128; ++i)
            {
                const float g = r.ramp.processFn();
                // Written as a negation so that a NaN gain counts as out of range too.
                if (!(g >= 0.0f && g <= 1.0f))
                    outOfRange.store(true);
            }
    });
    for (int i = 0; i < 2000; ++i)
    {
        r.ramp.attackMs.Set(i % 7);
        r.ramp.releaseMs.Set(i % 5);
        switch (i % 4)
        {
        case 0: r.ramp.SetReleaseMode(); break;
        case 1: r.ramp.SetAttackMode(); break;
        case 2: r.ramp.SetIdleReleaseMode(); break;
        default: r.ramp.SetIdleAttackMode(); break;
        }
        if (i % 100 == 0)
            r.rate.Set(i % 200 == 0 ? 44100.0 : 48000.0);
    }
    stop.store(true);
    audio.join();
    EXPECT_FALSE(outOfRange.load());
}

} // namespace
