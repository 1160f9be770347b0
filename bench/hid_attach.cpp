// The attach of a second-generation Orla microphone on the register protocol, through the transport and its
// HID thread, with the device answering after 2 ms: the periodic command, 20 processing register reads, the
// input mute and three settings reads (25 exchanges). Budget: 25 x 3.5 ms.
//
// budget: BM_OrlaAttach time <= 87.5 ms

#include "devices/hid/HidDevices.h"
#include "devices/models/BrisaEncoding.h"
#include "devices/models/OrlaSeries.h"
#include "platform/hid/FakeHidBackend.h"

#include "JuceBenchmarkMain.h"

#include <atomic>

namespace {

/** An Orla microphone that acknowledges every settings and processing request after a fixed delay. Its
    noise gate reads back with in-range times, so the attach makes no reset writes. */
class OrlaResponder final : public plexo::FakeHidDevice
{
public:
    explicit OrlaResponder(double delay) : FakeHidDevice(Props()), delayMs(delay) {}

    bool OnOutputReport(const plexo::FakeHidReport& report) override
    {
        const auto& b = report.bytes; // report id first
        if (b.size() < 3 || (report.reportId != 8 && report.reportId != 4))
            return true;
        ++requests;
        std::vector<std::uint8_t> reply(b.size() - 1, 0);
        reply[0] = b[1];
        reply[1] = 'A';
        const bool gateTime = report.reportId == 4 && b[1] == 1 && b[2] == 3 && b.size() > 3 && (b[3] == 3 || b[3] == 4);
        if (gateTime)
        {
            const std::int32_t v = plexo::brisa::Q31(1.0 / (0.1 * 48000.0));
            for (int i = 0; i < 4; ++i)
                reply[std::size_t(2 + i)] = std::uint8_t(std::uint32_t(v) >> (8 * i));
        }
        SendInputReport(report.reportId, reply, delayMs);
        return true;
    }

    static plexo::HidDeviceProperties Props()
    {
        plexo::HidDeviceProperties p;
        p.vendorId = plexo::kMakerVendorId;
        p.productId = 51;
        p.usagePage = 0xFF00;
        p.serialNumber = "BENCH";
        p.versionNumber = 0x0100;
        p.maxInputReportSize = 64;
        p.numberedReports = true;
        return p;
    }

    std::atomic<int> requests {0};

private:
    const double delayMs;
};

void BM_OrlaAttach(benchmark::State& state)
{
    const double delay = double(state.range(0));
    plexo::FakeHidBackend bus;
    auto device = std::make_shared<OrlaResponder>(delay);
    bus.Plug(device);
    HidDevices hid(bus);
    hid.stopTimer();
    const int target = hid.GetTargets().front();
    OrlaBasso mic(hid, BrisaFx::On, 0);

    int exchanges = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        mic.target.Set(-1);
        device->requests = 0;
        state.ResumeTiming();

        mic.target.Set(target);

        state.PauseTiming();
        mic.stopTimer();
        exchanges = device->requests.load();
        state.ResumeTiming();
    }
    state.counters["exchanges"] = exchanges;
    state.counters["budget_ms"] = 25 * 3.5;
}
BENCHMARK(BM_OrlaAttach)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

PLEXO_BENCHMARK_MAIN_WITH_JUCE()
