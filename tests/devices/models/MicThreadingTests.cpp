/*
 * Puts load on two microphone models at once: their timer threads poll while the message thread
 * sets mute, level and macros and pumps the loop. Only the final state is asserted.
 */
#include "MicTestSupport.h"

#include "devices/models/OrlaSeries.h"
#include "devices/models/ShortQueryMicrophones.h"

namespace {

using MicThreading = plexo::test::MicTest;

// Real timer threads and the macro thread run beside message-thread setters; under TSan this must be quiet.
TEST_F(MicThreading, PollsMacrosAndSettersRunTogether)
{
    auto orla = Plug(51, 0x0100, "O");
    auto faro = Plug(76, 0x0100, "F");
    StoreGate(*orla);
    StoreGate(*faro);
    OrlaBasso basso(rig.Devices(), BrisaFx::On, 0);
    Farovin farovin(rig.Devices(), BrisaFx::On);
    basso.target.Set(TargetOf(*orla));
    farovin.target.Set(TargetOf(*faro));
    basso.polling.Set(true);
    farovin.polling.Set(true);
    ASSERT_TRUE(basso.isTimerRunning());
    ASSERT_TRUE(farovin.isTimerRunning());

    for (int i = 0; i < 20; ++i)
    {
        basso.inputMute.Set(i % 2 == 0);
        basso.level.Set(std::uint8_t(i));
        farovin.depthSparklePunch.punch.Set(std::uint8_t(i * 5));
        farovin.depthSparklePunch.depth.Set(std::uint8_t(i * 3));
        plexo::test::RunMessageLoopFor(15);
    }
    // The last pass has i = 19, so punch ends at 19 * 5 = 95 and the threshold at -14 - 16 * 0.95
    // = -29.2.
    ASSERT_TRUE(plexo::test::RunMessageLoopUntil(
        [&] { return farovin.compressor.Get().gen2.threshold == -14.0f - 16.0f * 0.95f; }));
    EXPECT_EQ(orla->Setting(4), 19);
}

} // namespace
