// Arrivals at the device session on the fake HID bus, with the arrival's exchanges on the message thread (as
// the session does when built without an arrivals thread) and on the session's arrivals thread with the
// window's settings sets on threads of their own, one per device (plexo::DeferredSets, as the application builds it).
// Budgets: a wireless receiver (product 42) whose replies come 5 ms after each command costs the 12
// exchanges its arrival asks for, each adding under 2 ms to the device's reply time: the update check's
// commands 54 and 119 (the session's update need of a wireless product), then, once its object is built, the
// receiver's information poll (commands 0, 1, 5, 4 and 3 on report 9 and the updater letter "B"), the
// [20, 0, 1] a receiver held by the session sends after that poll, its reads of commands 10 and 7, and the
// session's clock set in its settings word ([1, 0, seconds]), the one set the window makes.
// (An earlier header said "at most 3": that counted the update check alone.) A microphone (product 74)
// answers its settings reads at once and costs under 1 ms per exchange. The silent cases plug a device that
// never answers: its first settings read waits its full time-out and marks it silent; the later ones are sent
// but not waited for. The silent receiver's update check waits one time-out before that (its later questions
// go unwaited for) and marks nothing: a live device may leave those questions unanswered. As the
// application builds it, the window waits
// on none of it: no request of the message thread's own, no stall over a 60 Hz frame.
//
// budget: BM_ReceiverArrival exchanges <= 12
// budget: BM_ReceiverArrival overhead_per_exchange_ms < 2 ms
// budget: BM_MicrophoneArrival overhead_per_exchange_ms < 1 ms
// budget: off_message_thread on_message_thread <= 0
// budget: off_message_thread stall_ms_median <= 16.7 ms
// budget: off_message_thread stall_ms_p99 <= 16.7 ms
// budget: off_message_thread stall_ms_max <= 100 ms
// budget: off_message_thread busy_ms_median <= 16.7 ms
// budget: off_message_thread busy_ms_p99 <= 16.7 ms
// budget: off_message_thread busy_ms_max <= 100 ms
// budget: off_message_thread departure_ms_median <= 16.7 ms
// budget: off_message_thread departure_ms_p99 <= 16.7 ms
// budget: off_message_thread departure_ms_max <= 100 ms
//
// arrival_ms runs from the scan that finds the device to its record; stall_ms is, for one arrival, the
// longest time a message posted to the message thread meanwhile waited there (the scan itself included), the
// time a window would have frozen; on a loaded machine it also holds the time the thread waited for a
// processor. on_message_thread counts the requests the message thread sent itself (each then waited for its
// reply there): the load-independent figure of the same thing. busy_ms is the most processor time the message
// thread used while a message waited (the scan included): its own work in the longest stall, without the
// waits for a processor that a loaded machine adds to stall_ms. departure_ms is the scan that found the
// device gone (its objects taken apart and their threads ended, on the message thread). The label lists the
// exchanges of one arrival as report:command.
//
// Each of the three is reported over the case's iterations as its median, its 99th percentile and its
// longest (<figure>_median, _p99, _max). The median and the p99 are held to a 60 Hz frame: nearly every
// arrival and departure leaves the window a frame or less. The longest is held to 100 ms: a rare outlier
// that the host causes (a virtual processor woken late or taken away, seen up to about 30 ms on a machine
// without steal accounting) shows as such, while one wait for a device on the window's thread still fails
// the row (a silent device's shortest reply time-out is 250 ms; a device that answers is counted by
// on_message_thread).
//
// The device speaks the protocols the code uses: the updater letters on report 1 (16 bytes), the wireless
// settings on report 9 (27 or 36 bytes), the microphone settings on report 8 (27 bytes; 10 for the two-input
// microphone) and the microphone's processing on report 4 (28 bytes; 6 for the two-input microphone). Every
// request is answered on its own report with [command, "A", 0, ...] at the request's length.

#include "devices/hid/HidDevices.h"
#include "devices/hid/KnownProducts.h"
#include "devices/models/DeferredSets.h"
#include "devices/session/Session.h"
#include "platform/audio/FakeAudioHal.h"
#include "platform/hid/FakeHidBackend.h"

#include "Distribution.h"
#include "JuceBenchmarkMain.h"
#include "MessageThreadHeartbeat.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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
        const bool known = report.reportId == 1 || report.reportId == 4 || report.reportId == 6 || report.reportId == 8
                           || report.reportId == 9 || report.reportId == 10;
        if (!known || report.bytes.size() < skip + 1)
            return true;
        ++commands;
        if (juce::MessageManager::existsAndIsCurrentThread())
            ++fromMessageThread;
        {
            std::lock_guard<std::mutex> hold(seenLock);
            if (seen.size() < 64)
                seen.push_back({ report.reportId, report.bytes[skip] });
        }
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
    std::atomic<int> fromMessageThread { 0 }; // requests the message thread itself sent (it then waits)

    /** The first exchanges as "report:command" (letters as such), in the order they came. */
    std::string Sequence(std::size_t count)
    {
        std::lock_guard<std::mutex> hold(seenLock);
        std::string text;
        for (std::size_t i = 0; i < std::min(count, seen.size()); ++i)
        {
            const auto [id, command] = seen[i];
            text += (i == 0 ? "" : " ") + std::to_string(id) + ":"
                    + (command >= 'A' && command <= 'Z' ? std::string(1, char(command)) : std::to_string(command));
        }
        return text;
    }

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
    std::mutex seenLock;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> seen;
};

struct NoUpdater
{
    Property<int> Target { -1 };
    sigslot::signal_st<int> StateChanged, Finished;
    std::uint32_t GetAvailableVersion(std::uint16_t) const { return 0; }
};

/** Plugs and unplugs one device per iteration; times the arrival from its scan to its record. */
void Arrivals(benchmark::State& state, std::uint16_t product, double replyDelayMs, bool silent, bool offThread)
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
    services.arrivalsOffMessageThread = offThread;
    Session session(hid, hal, link, asleep, services);
    // As the application builds it, the window's settings sets go to a thread of their own.
    auto sets = offThread ? std::make_unique<plexo::DeferredSets>(hid) : nullptr;

    auto device = std::make_shared<ReplyingDevice>(product, replyDelayMs, silent);
    double totalMs = 0;
    plexo::bench::Distribution stalls, busy, departures;
    std::int64_t arrivals = 0;
    // One heartbeat for the whole run: starting its thread at each arrival would be measured as the arrival's.
    plexo::bench::Heartbeat heartbeat;
    for (auto _ : state)
    {
        bus.Plug(device);
        const auto start = std::chrono::steady_clock::now();
        const double scanCpuStart = plexo::bench::ThreadCpuMs();
        hid.Scan();
        const double scanMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const double scanCpuMs = plexo::bench::ThreadCpuMs() - scanCpuStart;
        const int target = hid.GetTargets().front();
        heartbeat.Restart();
        while (session.FindRecordIndex(target) < 0 && session.IsArrivalPending(target))
            plexo::bench::DispatchNextMessage();
        const auto end = std::chrono::steady_clock::now();
        totalMs += std::chrono::duration<double, std::milli>(end - start).count();
        stalls.Add(std::max(scanMs, heartbeat.LongestWaitMs()));
        busy.Add(std::max(scanCpuMs, heartbeat.LongestBusyMs()));
        ++arrivals;
        if (session.FindRecordIndex(target) < 0)
            state.SkipWithError("no record made");
        state.PauseTiming();
        if (sets != nullptr)
            sets->Flush(); // the arrival's last set reaches the device before it goes
        bus.Unplug(device);
        const auto leave = std::chrono::steady_clock::now();
        hid.Scan();
        departures.Add(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - leave).count());
        state.ResumeTiming();
    }
    const double exchanges = double(device->commands.load()) / double(arrivals);
    state.SetLabel(device->Sequence(std::size_t(std::lround(exchanges))));
    state.counters["exchanges"] = exchanges;
    state.counters["on_message_thread"] = double(device->fromMessageThread.load()) / double(arrivals);
    state.counters["arrival_ms"] = totalMs / double(arrivals);
    stalls.Report(state, "stall_ms");
    busy.Report(state, "busy_ms");
    departures.Report(state, "departure_ms");
    if (exchanges > 0)
        state.counters["overhead_per_exchange_ms"] = (totalMs / double(arrivals) - exchanges * replyDelayMs) / exchanges;
    plexo::ResetSupportedDevices();
}

void BM_ReceiverArrival(benchmark::State& state, bool offThread) { Arrivals(state, 42, kReplyDelayMs, false, offThread); }
void BM_MicrophoneArrival(benchmark::State& state, bool offThread) { Arrivals(state, 74, 0.0, false, offThread); }
void BM_SilentReceiverArrival(benchmark::State& state, bool offThread) { Arrivals(state, 42, 0.0, true, offThread); }
void BM_SilentMicrophoneArrival(benchmark::State& state, bool offThread) { Arrivals(state, 74, 0.0, true, offThread); }

} // namespace

BENCHMARK_CAPTURE(BM_ReceiverArrival, on_message_thread, false)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(BM_ReceiverArrival, off_message_thread, true)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(BM_MicrophoneArrival, on_message_thread, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MicrophoneArrival, off_message_thread, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SilentReceiverArrival, on_message_thread, false)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_SilentReceiverArrival, off_message_thread, true)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_SilentMicrophoneArrival, on_message_thread, false)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_SilentMicrophoneArrival, off_message_thread, true)->Unit(benchmark::kMillisecond)->Iterations(1);

PLEXO_BENCHMARK_MAIN_WITH_JUCE()
