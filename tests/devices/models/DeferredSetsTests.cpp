/*
 * Checks that, while a DeferredSets object lives, property sets return at once and reach the
 * device later from another thread, in the order they were made. A blocker holds the device's
 * exchange lock, which keeps the sets queued while the test looks. Flush, a later read and the
 * object's destruction each have to let the queue finish first.
 */
#include "ExchangeBlocker.h"
#include "MicTestSupport.h"

#include "devices/models/DeferredSets.h"
#include "devices/models/Embrelo.h"

#include <thread>

using plexo::sim::Bytes;
using plexo::test::ExchangeBlocker;

namespace {

class DeferredSetsTest : public plexo::test::MicTest
{
protected:
    void SetUp() override
    {
        mic = Plug(35);
        // This 64 is what the expected {2, 0, 64} carries: switching the first switch on sends
        // setting 2 ahead of its own {1, 0, 1}.
        mic->SetSetting(2, 64);
        model = std::make_unique<::Embrelo>(rig.Devices(), BrisaFx::On, -1);
        model->target.Set(TargetOf(*mic));
        // A poll would add reports of its own and upset the exact lists compared below.
        model->stopTimer();
        mic->ClearOutputReports();
    }
    void TearDown() override { model.reset(); }

    std::shared_ptr<plexo::sim::SimulatedUsbMicrophone> mic;
    std::unique_ptr<::Embrelo> model;
};
using DeferredSets = DeferredSetsTest;

TEST_F(DeferredSets, TheWindowHandsItsSetsOverAndTheDeviceGetsTheSameInTheSameOrder)
{
    plexo::DeferredSets sets(rig.Devices());
    {
        // No exchange can run: a set that waited for its answer here would not come back before the release.
        ExchangeBlocker blocker(rig.Devices(), TargetOf(*mic));
        model->firstSwitch.Set(true);
        model->secondSwitch.Set(true);
        EXPECT_FALSE(sets.Idle()) << "the sets wait for their thread, the window does not";
        EXPECT_TRUE(mic->OutputReports().empty());
    }
    sets.Flush();
    EXPECT_EQ(Heads(*mic, 10), (std::vector<Bytes> {{2, 0, 64}, {1, 0, 1}, {6, 0, 0}, {5, 0, 1}}));

    // A read the window makes afterwards never overtakes the sets made before it.
    mic->ClearOutputReports();
    model->firstSwitch.Set(false);
    std::uint8_t value = 0;
    EXPECT_TRUE(model->ReadCommand(0, value));
    EXPECT_EQ(Heads(*mic, 10, 2), (std::vector<Bytes> {{1, 0}, {0, 1}}));
}

TEST_F(DeferredSets, SetsQueuedWhenTheyGoAwayStillReachTheDevice)
{
    auto sets = std::make_unique<plexo::DeferredSets>(rig.Devices());
    {
        ExchangeBlocker blocker(rig.Devices(), TargetOf(*mic));
        model->firstSwitch.Set(true);
        // The destructor waits for the queued sets, which cannot run while the blocker holds the
        // lock, so the release has to come from another thread.
        std::thread release([&blocker] { blocker.Release(); });
        sets.reset();
        release.join();
    }
    EXPECT_EQ(Heads(*mic, 10), (std::vector<Bytes> {{2, 0, 64}, {1, 0, 1}}));
    mic->ClearOutputReports();
    model->firstSwitch.Set(false);
    EXPECT_EQ(Heads(*mic, 10), (std::vector<Bytes> {{1, 0, 0}})) << "without the object, sets are made at once";
}

} // namespace
