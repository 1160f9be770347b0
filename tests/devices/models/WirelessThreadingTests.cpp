/*
 * Runs a polling thread against setters on the message thread, both on one receiver model, and
 * checks that their exchanges take turns. The simulated receiver itself counts each request that
 * arrives while an answer is still pending. The reply delay keeps answers pending long enough for
 * an overlap to show.
 */
#include "WirelessTestSupport.h"

#include "devices/models/WirelessModels.h"

#include <thread>

namespace {

/** A receiver that notes every request arriving while an answer is still on its way: the sign of two
    exchanges interleaving on the wire. */
class WatchedReceiver : public plexo::sim::SimulatedWirelessReceiver
{
public:
    WatchedReceiver(std::uint16_t product, const std::string& serial, std::uint16_t version)
        : SimulatedWirelessReceiver(product, serial, version)
    {
    }

    // While null, nothing is counted; the test sets it once the device is plugged.
    plexo::FakeHidBackend* bus = nullptr;
    std::atomic<int> overlaps {0};

protected:
    bool HandleOutputReport(std::uint8_t reportId, const std::uint8_t* payload, std::size_t length) override
    {
        // Looked at before the base class runs, whose answer to this very request would otherwise
        // count.
        if (bus != nullptr && bus->PendingInputReports() != 0)
            ++overlaps;
        return SimulatedWirelessReceiver::HandleOutputReport(reportId, payload, length);
    }
};

using WirelessThreads = plexo::test::WirelessTest;

TEST_F(WirelessThreads, PollThreadAndMessageThreadSettersNeverInterleave)
{
    auto rx = Plug<WatchedReceiver>(42, "RX1");
    rx->bus = &rig.Bus();
    rx->Slot(0).productId = 30;
    rx->Slot(0).id = 1;
    rx->Slot(0).version = 0x0100;
    rx->SetReplyDelay(1.0);
    Wexo2Rx model(rig.Devices(), false);
    Bind(model, *rx);
    model.outputGainMode.Set(WirelessDevice::OutputGainMode(1));

    std::atomic<int> polls {0};
    std::thread poller([&] {
        for (int i = 0; i < 15; ++i)
            polls += model.Poll(false) ? 1 : 0;
    });
    // The last pass has i = 14, hence the 14 expected for backLight and lavGain.
    for (int i = 0; i < 15; ++i)
    {
        model.fineGain.Set(WirelessDevice::OutputFineGain(i % 2 == 0 ? 4 : 5));
        model.backLight.Set(std::uint8_t(i));
        model.transmitter1->lavGain.Set(std::uint8_t(i));
        plexo::test::RunMessageLoopFor(2);
    }
    poller.join();
    Drain();

    EXPECT_EQ(polls.load(), 15);
    EXPECT_EQ(rx->overlaps.load(), 0);
    EXPECT_EQ(rx->Value(4).at(0), 14);
    EXPECT_EQ(rx->Slot(0).lavGain, 14);
}

} // namespace
