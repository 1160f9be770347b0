// One settings exchange with a wireless device (report-9 request, awaited reply) through the transport and
// its HID thread, at device reply delays of 0, 2 and 8 ms. Budget: the delay + 1.5 ms per round trip.
// Also a receiver's whole poll with two transmitters (8 exchanges) at 2 ms: at most 8 x 3.5 ms.
//
// budget: BM_RoundTrip/0/ time <= 1.5 ms
// budget: BM_RoundTrip/2/ time <= 3.5 ms
// budget: BM_RoundTrip/8/ time <= 9.5 ms
// budget: BM_ReceiverPollTwoTransmitters time <= 28 ms

#include "devices/hid/HidDevices.h"
#include "devices/models/WirelessModels.h"
#include "platform/hid/FakeHidBackend.h"

#include "JuceBenchmarkMain.h"

#include <array>

namespace {

/** A wireless device that answers every report-9 request after a fixed delay; gets of a transmitter slot's
    status report a transmitter present. */
class Responder final : public plexo::FakeHidDevice
{
public:
    Responder(std::uint16_t product, double delay) : FakeHidDevice(Props(product)), delayMs(delay) {}

    bool OnOutputReport(const plexo::FakeHidReport& report) override
    {
        if (report.reportId != 9 || report.bytes.size() < 4)
            return true;
        std::vector<std::uint8_t> reply(report.bytes.size() - 1, 0);
        reply[0] = report.bytes[1];
        reply[1] = 'A';
        if (reply[0] == 11 || reply[0] == 12)
        {
            reply[2] = 1;     // transmitter id
            reply[10] = 0x10; // version 1.1.0
            reply[11] = 0x01;
            reply[25] = 30;   // product id
        }
        SendInputReport(9, reply, delayMs);
        return true;
    }

    static plexo::HidDeviceProperties Props(std::uint16_t product)
    {
        plexo::HidDeviceProperties p;
        p.vendorId = plexo::kMakerVendorId;
        p.productId = product;
        p.usagePage = 0xFF00;
        p.serialNumber = "BENCH";
        p.versionNumber = 0x0300;
        p.maxInputReportSize = 64;
        p.numberedReports = true;
        return p;
    }

private:
    const double delayMs;
};

void BM_RoundTrip(benchmark::State& state)
{
    const double delay = double(state.range(0));
    plexo::FakeHidBackend bus;
    auto device = std::make_shared<Responder>(99, delay);
    bus.Plug(device);
    HidDevices hid(bus);
    hid.stopTimer();
    const int target = hid.GetTargets().front();
    HidTargetRef open(hid, target);

    std::array<std::uint8_t, 36> request {0, 1, 0};
    std::array<std::uint8_t, 36> reply {};
    int failures = 0;
    for (auto _ : state)
        if (!plexo::ExchangeReport(hid, target, 9, request.data(), 36, reply.data(), 36, 2000))
            ++failures;
    state.counters["failures"] = failures;
    state.counters["budget_ms"] = delay + 1.5;
}
BENCHMARK(BM_RoundTrip)->Arg(0)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReceiverPollTwoTransmitters(benchmark::State& state)
{
    plexo::FakeHidBackend bus;
    auto device = std::make_shared<Responder>(42, 2.0);
    bus.Plug(device);
    HidDevices hid(bus);
    hid.stopTimer();
    const int target = hid.GetTargets().front();

    Wexo2Rx receiver(hid, false);
    receiver.target.Set(target);
    juce::Thread::sleep(800); // past the transmitters' hold-off after the information poll
    int failures = 0;
    for (auto _ : state)
        if (!receiver.WirelessRxDevice::Poll(false))
            ++failures;
    state.counters["failures"] = failures;
    state.counters["budget_ms"] = 8 * 3.5;
}
BENCHMARK(BM_ReceiverPollTwoTransmitters)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

} // namespace

PLEXO_BENCHMARK_MAIN_WITH_JUCE()
