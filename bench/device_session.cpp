// Arrivals at the device session on the fake HID bus. Budgets: a wireless receiver (product 42) whose replies
// come 5 ms after each command costs at most 3 exchanges, each adding under 2 ms to the device's reply time;
// a microphone (product 74) answers its settings reads at once and costs under 1 ms of message-thread time
// per exchange. The silent cases plug a device that never answers: each exchange then waits its full
// time-out, and the figure shows where that time goes (scan_ms: on the thread that scans).
//
// The device speaks the protocols the code uses: the updater letters on report 1 (16 bytes), the wireless
// settings on report 9 (27 or 36 bytes) and the microphone settings on report 8 (27 bytes; 10 for the
// two-input microphone). Every request is answered on its own report with [command, "A", 0, ...] at the
// request's length.

#include "devices/hid/HidDevices.h"
#include "devices/hid/KnownProducts.h"
#include "devices/session/Session.h"
#include "platform/audio/FakeAudioHal.h"
#include "platform/hid/FakeHidBackend.h"

#include "JuceBenchmarkMain.h"

#include <atomic>
#include <chrono>

namespace {

constexpr double kReplyDelayMs = 5.0;

/** A maker device that answers every request of its protocols after the reply delay, or never. */
class ReplyingDevice final : public plexo::FakeHidDevice
{
public:
    ReplyingDevice(std::uint16_t product, double delayMs, bool silent)
        : FakeHidDevice(Properties(product)), delay(delayMs), silent(silent)
    {
    }

    bool OnOutputReport(const plexo::FakeHidReport& report) override
    {
        // The bytes carry the report id first when the device numbers its reports.
        const std::size_t skip = report.reportId != 0 && !report.bytes.empty() ? 1 : 0;
        const bool known = report.reportId == 1 || report.reportId == 8 || report.reportId == 9 || report.reportId == 10;
        if (!known || report.bytes.size() < skip + 1)
            return true;
        ++commands;
        if (silent)
            return true;
        std::vector<std::uint8_t> reply(report.bytes.size() - skip, 0);
        reply[0] = report.bytes[skip];
        if (reply.size() > 1)
            reply[1] = 'A';
        SendInputReport(report.reportId, reply, delay);
        return true;
    }

    std::atomic<int> commands { 0 };

private:
    static plexo::HidDeviceProperties Properties(std::uint16_t product)
    {
        plexo::HidDeviceProperties p;
        p.vendorId = 61605;
        p.productId = product;
        p.usagePage = 0xFF00;
        p.serialNumber = "BENCH";
        p.versionNumber = 0x0100;
        p.maxInputReportSize = 64;
        p.numberedReports = true;
        return p;
    }
    const double delay;
    const bool silent;
};

struct NoUpdater
{
    Property<int> Target { -1 };
    sigslot::signal_st<int> StateChanged, Finished;
    std::uint32_t GetAvailableVersion(std::uint16_t) const { return 0; }
};

/** Plugs and unplugs one device per iteration; times the scan that announces it (arrival and session). */
void Arrivals(benchmark::State& state, std::uint16_t product, double replyDelayMs, bool silent = false)
{
    plexo::RebuildSupportedDevices({ 21, 31, 30, 46, 45, 42, 41, 28, 26, 35, 8, 53, 74, 76, 84, 70, 68, 88, 86, 99, 51, 58, 62 });
    plexo::FakeHidBackend bus;
    plexo::FakeAudioHal hal;
    HidDevices hid(bus);
    hid.stopTimer();
    NoUpdater updater;
    plexo::SessionUpdaterFor<NoUpdater, NoUpdater> link(updater, updater);
    Property<bool> asleep { false };
    std::list<FirmwareOffer> offers;
    Session::Services services;
    services.firmwareOffers = &offers;
    Session session(hid, hal, link, asleep, services);

    auto device = std::make_shared<ReplyingDevice>(product, replyDelayMs, silent);
    double totalMs = 0;
    std::int64_t arrivals = 0;
    for (auto _ : state)
    {
        bus.Plug(device);
        const auto start = std::chrono::steady_clock::now();
        hid.Scan();
        const auto end = std::chrono::steady_clock::now();
        totalMs += std::chrono::duration<double, std::milli>(end - start).count();
        ++arrivals;
        if (session.FindRecordIndex(hid.GetTargets().front()) < 0)
            state.SkipWithError("no record made");
        state.PauseTiming();
        bus.Unplug(device);
        hid.Scan();
        state.ResumeTiming();
    }
    const double exchanges = double(device->commands.load()) / double(arrivals);
    state.counters["exchanges"] = exchanges;
    state.counters["arrival_ms"] = totalMs / double(arrivals);
    if (exchanges > 0)
        state.counters["overhead_per_exchange_ms"] = (totalMs / double(arrivals) - exchanges * replyDelayMs) / exchanges;
    plexo::ResetSupportedDevices();
}

void BM_ReceiverArrival(benchmark::State& state) { Arrivals(state, 42, kReplyDelayMs); }
void BM_MicrophoneArrival(benchmark::State& state) { Arrivals(state, 74, 0.0); }
void BM_SilentReceiverArrival(benchmark::State& state) { Arrivals(state, 42, 0.0, true); }
void BM_SilentMicrophoneArrival(benchmark::State& state) { Arrivals(state, 74, 0.0, true); }

} // namespace

BENCHMARK(BM_ReceiverArrival)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_MicrophoneArrival)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SilentReceiverArrival)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SilentMicrophoneArrival)->Unit(benchmark::kMillisecond)->Iterations(1);

PLEXO_BENCHMARK_MAIN_WITH_JUCE()
