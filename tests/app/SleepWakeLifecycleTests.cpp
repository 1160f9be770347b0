// The sleep flag of the application object.

#include "MessageLoop.h"
#include "app/ApplicationWithLifeCycleSupport.h"
#include "platform/power/FakePowerSource.h"

#include <gtest/gtest.h>

namespace {

// Drives an application object with a fake power source and checks how power messages reach its
// Suspended flag. The fixture hands the fake to the app before initialise and then records each
// change of the flag in seen. A message is allowed during the callback itself, while the flag
// changes later on the message loop, so the tests run the loop before they read it. TearDown shuts
// down even after a test has done so, which relies on shutdown being repeatable.
class TestApplication final : public ApplicationWithLifeCycleSupport
{
public:
    const juce::String getApplicationName() override { return "TALO Plexo"; }
    const juce::String getApplicationVersion() override { return "1.3.39"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted(const juce::String&) override {}
    void systemRequestedQuit() override {}
};

class SleepWakeLifecycle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto source = std::make_unique<plexo::FakePowerSource>();
        // Taken before the move below empties source; the app owns the fake from then on.
        power = source.get();
        app.SetPowerSource(std::move(source));
        app.initialise({});
        connection = app.Suspended.Changed.connect([this](const bool& v) { seen.push_back(v); });
    }
    void TearDown() override { app.shutdown(); }

    TestApplication app;
    plexo::FakePowerSource* power = nullptr;
    std::vector<bool> seen;
    // Declared last so that it is destroyed first, cutting the callback off before seen and app
    // go.
    sigslot::scoped_connection connection;
};

TEST_F(SleepWakeLifecycle, WillSleepThenPoweredOnSetSuspendedInOrder)
{
    EXPECT_TRUE(app.IsPowerRegistered());
    power->PostWillSleep();
    power->PostHasPoweredOn();
    plexo::test::RunMessageLoopUntil([&] { return seen.size() == 2; });
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(app.Suspended.Get());

    power->PostHasPoweredOn(); // a second wake
    // No change is expected, so there is no condition to wait for; a stray third one would arrive
    // in this time.
    plexo::test::RunMessageLoopFor(30);
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(SleepWakeLifecycle, SleepIsAllowedAtOnce)
{
    app.SystemPowerCallBack(plexo::PowerSource::canSystemSleep, 7);
    EXPECT_EQ(power->allowed, (std::vector<intptr_t>{7}));
    app.SystemPowerCallBack(plexo::PowerSource::systemWillSleep, 8);
    EXPECT_EQ(power->allowed, (std::vector<intptr_t>{7, 8})) << "allowed before the posted call has run";
    EXPECT_FALSE(app.Suspended.Get());
    plexo::test::RunMessageLoopUntil([&] { return app.Suspended.Get(); });
    EXPECT_TRUE(app.Suspended.Get());
    app.SystemPowerCallBack(0x12345678u, 9);
    EXPECT_EQ(power->allowed.size(), 2u);
}

TEST_F(SleepWakeLifecycle, ShuttingDownTwiceDeregistersOnce)
{
    app.shutdown();
    app.shutdown();
    EXPECT_EQ(power->deregisterCount, 1);
    EXPECT_FALSE(app.IsPowerRegistered());
}

TEST_F(SleepWakeLifecycle, WithoutPowerManagementNothingIsRegistered)
{
    app.shutdown();
    power->available = false;
    app.initialise({});
    EXPECT_FALSE(app.IsPowerRegistered());
    app.shutdown();
    // The one count comes from the first shutdown; the second follows an initialise that
    // registered nothing.
    EXPECT_EQ(power->deregisterCount, 1);
}

TEST_F(SleepWakeLifecycle, ARestartRequestRunsOnceTheEmitterHasReturned)
{
    app.RestartRequested();
    EXPECT_EQ(power->registerCount, 1) << "not during the emission";
    plexo::test::RunMessageLoopUntil([&] { return power->registerCount == 2; });
    EXPECT_EQ(power->deregisterCount, 1);
    EXPECT_EQ(power->registerCount, 2);
}

} // namespace
