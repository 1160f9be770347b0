// When the firmware watcher says a connected device must be updated.

#include "updates/engines/FirmwareWatcher.h"

#include "devices/session/Session.h"
#include "devices/session/SessionServices.h"
#include "platform/audio/FakeAudioHal.h"

#include "EngineTestSupport.h"
#include "NoDeviceObjectAccess.h"

namespace plexo {
namespace {

// Checks when the watcher raises UpdateRequired, using simulated devices on the rig, a list with
// one offer and an updater that runs nothing. Plugging an out-of-date device raises at once, while
// the check after the updater's Finished is put off to the message loop, so those tests run the
// loop before they count. An update under way is played by setting Target to something other than
// -1.
class FirmwareWatcherTest : public test::EngineTest
{
protected:
    FirmwareWatcherTest()
    {
        Session::Services services;
        services.clock = &clock;
        services.firmwareOffers = &offers;
        services.deviceObjects = &noObjects;
        session = std::make_unique<Session>(rig.Devices(), hal, sessionUpdater, asleep, services);
        watcher = std::make_unique<FirmwareWatcher>(rig.Devices(), *session, updater, offers, clock);
        signalled = watcher->UpdateRequired.connect([this] { ++raised; });
    }
    ~FirmwareWatcherTest() override
    {
        // The watcher goes before the session it was built on.
        watcher.reset();
        session.reset();
    }

    void Plug(std::uint16_t product, const std::string& serial, std::uint16_t version = 0x0100)
    {
        devices.push_back(rig.PlugNew<sim::SimulatedHidDevice>(sim::MakeSimulatedProperties(product, serial, version)));
    }

    // The one offer is 2.0.0 for product 53, so a device plugged with version 0x0100 is out of
    // date and one with 0x0200 is current.
    std::list<FirmwareOffer> offers { { 53, FirmwareVersion { 2, 0, 0 }, {}, {}, false } };
    test::IdleUpdater updater { *data };
    SessionUpdaterFor<test::IdleUpdater, FirmwareDataOTA> sessionUpdater { updater, *data };
    NoDeviceObjectAccess noObjects;
    Property<bool> asleep { false };
    FakeAudioHal hal;
    std::unique_ptr<Session> session;
    std::unique_ptr<FirmwareWatcher> watcher;
    std::vector<std::shared_ptr<sim::SimulatedHidDevice>> devices;
    int raised = 0;
    sigslot::scoped_connection signalled;
};

TEST_F(FirmwareWatcherTest, QuietDuringAnUpdateAndChecksAgainAtItsEnd)
{
    updater.Target.Set(4242);
    Plug(53, "OLD");
    EXPECT_EQ(raised, 0);
    updater.Target.Set(-1);
    updater.Finished(FirmwareUpdater::Done);
    EXPECT_EQ(raised, 0) << "checked once the end has reached every listener";
    test::RunMessageLoopUntil([&] { return raised > 0; });
    EXPECT_EQ(raised, 1);
}

TEST_F(FirmwareWatcherTest, AFailingUpdateTriedAgainPromptsOnceAfterItsLastTry)
{
    Plug(53, "OLD");
    // Plugging the old device has already raised once; only prompts from the failures are to
    // count.
    raised = 0;
    // The firmware window's queue, listening after the watcher, tries a failed update again three times.
    int tries = 1;
    // Connected after the watcher, so the watcher hears Finished while Target is still -1. After
    // each of the first three failures this listener sets Target again before the put-off check
    // runs, which keeps it quiet; at the fourth, tries is 4, Target stays -1 and the check raises.
    sigslot::scoped_connection retry = updater.Finished.connect([&](FirmwareUpdater::State) {
        if (tries++ < 4)
            updater.Target.Set(4242);
    });
    for (int i = 0; i < 4; ++i)
    {
        updater.Target.Set(4242);
        updater.Target.Set(-1);
        updater.Finished(FirmwareUpdater::Failed);
        test::RunMessageLoopFor(20);
    }
    EXPECT_EQ(raised, 1);
}

TEST_F(FirmwareWatcherTest, OneSignalForManyDevicesAndNoneForCurrentOnes)
{
    Plug(53, "NEW", 0x0200);
    EXPECT_EQ(raised, 0);
    Plug(53, "OLD1");
    EXPECT_EQ(raised, 1);
    Plug(53, "OLD2");
    EXPECT_EQ(raised, 2); // each check raises once, however many devices are out of date
}

TEST_F(FirmwareWatcherTest, AUsbTransmitterNeverRaisesButAnUpdateModeIdAlways)
{
    Plug(30, "TX");
    EXPECT_EQ(raised, 0);
    Plug(54, "INUPDATE", 0x0300); // product 53's update-mode id, whatever its version
    EXPECT_EQ(raised, 1);
}

TEST_F(FirmwareWatcherTest, TransmittersThroughAReceiverRaiseEvenWhenSuspendedOrUpdating)
{
    watcher->Suspended = true;
    updater.Target.Set(4242);
    // These signals get past both Suspended and the running update, but two of the four types
    // raise nothing.
    for (const int type : { 13, 14, 12, 23 })
        session->UpdateRequired(BaseSessionInfo::UID { 7, type });
    EXPECT_EQ(raised, 2);
}

TEST_F(FirmwareWatcherTest, SuspendedRaisesNothingElse)
{
    watcher->Suspended = true;
    Plug(53, "OLD");
    updater.Finished(FirmwareUpdater::Done);
    watcher->OnSessionDeviceChanged();
    // Gives a put-off check the chance to run, so the zero also covers what follows Finished.
    test::RunMessageLoopFor(20);
    EXPECT_EQ(raised, 0);
}

} // namespace
} // namespace plexo
