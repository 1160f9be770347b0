/*
 * Checks how the depth, sparkle and punch macros of Farovin and TolvaUsb turn into compressor,
 * noise gate, bassolo and sheenex values. Each test stores a gate on a simulated microphone, binds
 * a model to it and sets macros. The derived values arrive later, posted by a macro thread and
 * applied by the message loop, so tests pump the loop until the compressor threshold has its
 * expected value, or for a fixed time where nothing should change.
 */
#include "MicTestSupport.h"

#include "devices/models/BrisaDefaults.h"
#include "devices/models/FurtherMicrophones.h"
#include "devices/models/ShortQueryMicrophones.h"

using plexo::sim::Bytes;

namespace {

class Macros : public plexo::test::MicTest
{
protected:
    std::unique_ptr<Farovin> BindFarovin(const plexo::sim::SimulatedUsbMicrophone& mic)
    {
        auto model = std::make_unique<Farovin>(rig.Devices(), BrisaFx::On);
        model->target.Set(TargetOf(mic));
        // Stopped once the target is set, so that no poll adds reports or readings between the
        // steps of a test.
        model->stopTimer();
        return model;
    }

    std::unique_ptr<TolvaUsb> BindTolva(const plexo::sim::SimulatedUsbMicrophone& mic)
    {
        auto model = std::make_unique<TolvaUsb>(rig.Devices(), BrisaFx::On, 0);
        model->target.Set(TargetOf(mic));
        model->stopTimer();
        return model;
    }

    /** Lets the macro thread post and the message thread apply. */
    template <typename Model>
    static bool Settle(Model& model, float threshold)
    {
        // The comparison is exact, so the expected threshold has to be worked out in the same
        // float steps as the model's, or the wait runs out.
        return plexo::test::RunMessageLoopUntil([&] { return model.compressor.Get().gen2.threshold == threshold; });
    }
};

TEST_F(Macros, PunchDrivesCompressorAndGate)
{
    struct Case { std::uint8_t punch; float threshold, gain, gateThreshold, range; };
    for (const auto& c : {Case {0, -14.0f, 0.0f, -45.0f, 0.0f}, Case {100, -30.0f, 3.0f, -35.0f, -13.0f}})
    {
        auto mic = Plug(76, 0x0100, "P" + std::to_string(c.punch));
        // 50 differs from both cases, so each Set below is a real change.
        mic->SetMacro(2, 50);
        StoreGate(*mic);
        auto model = BindFarovin(*mic);
        EXPECT_EQ(model->depthSparklePunch.punch.Get(), 50) << "read at attach";
        model->depthSparklePunch.punch.Set(c.punch);
        ASSERT_TRUE(Settle(*model, c.threshold));
        EXPECT_FLOAT_EQ(model->compressor.Get().gen2.gain, c.gain);
        EXPECT_EQ(model->compressor.Get().enabled, 1);
        EXPECT_FLOAT_EQ(model->noiseGate.Get().threshold, c.gateThreshold);
        EXPECT_FLOAT_EQ(model->noiseGate.Get().range, c.range);
        EXPECT_EQ(model->noiseGate.Get().enabled, 1) << "Farovin's gate goes on";
        EXPECT_EQ(mic->Macro(2), c.punch);
    }
}

TEST_F(Macros, TolvaPunchLeavesTheGateOff)
{
    auto mic = Plug(74);
    StoreGate(*mic);
    auto model = BindTolva(*mic);
    model->depthSparklePunch.punch.Set(100);
    // Waiting for the compressor first shows that the macro was applied before the gate is looked
    // at.
    ASSERT_TRUE(Settle(*model, -30.0f));
    EXPECT_EQ(model->noiseGate.Get().enabled, 0);
}

TEST_F(Macros, AdvancedModeOnlySendsTheMacro)
{
    auto mic = Plug(76);
    // Stored before binding, because the model takes over the advanced flag when it attaches.
    mic->SetSetting(11, 1);
    StoreGate(*mic);
    auto model = BindFarovin(*mic);
    EXPECT_TRUE(model->depthSparklePunch.advancedProcessing.Get());
    const auto before = model->compressor.Get();
    mic->ClearOutputReports();
    model->depthSparklePunch.punch.Set(80);
    // No event marks that nothing happened, so the loop simply runs for a while before the values
    // are compared.
    plexo::test::RunMessageLoopFor(50);
    EXPECT_EQ(model->compressor.Get(), before);
    EXPECT_EQ(mic->Requests(8), (std::vector<Bytes> {Padded({12, 0, 2, 80}, 27)}));
    EXPECT_TRUE(mic->Requests(4).empty());
}

TEST_F(Macros, TolvaAdvancedOffLoadsDefaultsThenItsMacros)
{
    auto mic = Plug(74);
    mic->SetSetting(11, 1);
    StoreGate(*mic);
    auto model = BindTolva(*mic);
    auto& macros = model->depthSparklePunch;
    macros.advancedProcessing.Set(false);
    EXPECT_EQ(mic->Setting(11), 0);
    EXPECT_EQ(macros.depth.Get(), 75);
    EXPECT_EQ(macros.sparkle.Get(), 80);
    EXPECT_EQ(macros.punch.Get(), 70);
    EXPECT_EQ(model->sheenex.Get().tune, 3500.0f) << "group F defaults";
    // Punch 70 gives -14 - 16 * 0.7 = -25.2. Depth 75 gives a drive of 75 / 100 * 90 = 67.5, and
    // sparkle 80 gives harmonics of 72 in the same way.
    ASSERT_TRUE(Settle(*model, -14.0f - 16.0f * 0.7f));
    EXPECT_FLOAT_EQ(model->bassolo.Get().drive, 75.0f / 100.0f * 90.0f);
    EXPECT_FLOAT_EQ(model->sheenex.Get().harmonics, 72.0f);
    EXPECT_EQ(model->bassolo.Get().tune, 90.0f);
    // Punch is the last macro sent: index 2 with value 70.
    const auto last = mic->Requests(8).back();
    EXPECT_EQ(Bytes(last.begin(), last.begin() + 4), (Bytes {12, 0, 2, 70}));
}

TEST_F(Macros, PendingValueOf255IsNeverApplied)
{
    auto mic = Plug(76);
    StoreGate(*mic);
    auto model = BindFarovin(*mic);
    const auto bassolo = model->bassolo.Get();
    model->depthSparklePunch.depth.Set(255);
    plexo::test::RunMessageLoopFor(50);
    EXPECT_EQ(model->bassolo.Get(), bassolo);
    EXPECT_FALSE(model->depthSparklePunch.TakePending().drive.has_value());
}

TEST_F(Macros, DestroyingMidExchangeNeverKillsTheThread)
{
    auto mic = Plug(76);
    StoreGate(*mic);
    auto model = BindFarovin(*mic);
    // The slow reply keeps an exchange under way while the model is destroyed.
    mic->SetReplyDelay(40.0);
    ::testing::internal::CaptureStderr();
    model->depthSparklePunch.punch.Set(10);
    model->depthSparklePunch.sparkle.Set(10);
    model.reset();
    plexo::test::RunMessageLoopFor(50);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // JUCE logs this text when a thread does not exit in time and has to be killed.
    EXPECT_EQ(err.find("killing thread by force"), std::string::npos) << err;
}

} // namespace
