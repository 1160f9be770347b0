// A crowd of silent devices in the engine the application builds, over the fake HID bus: 127 of them (wireless
// receivers, which are asked whether they need new firmware, and USB microphones, whose objects are built and
// read as they arrive) come at once and leave again. The window's thread is never held long by their arrival
// or their departure, the threads made for them end once they are gone and idle, and the program then quits
// at once.

#include "FakeBusApplicationFixture.h"
#include "WindowStalls.h"

#include "devices/session/Session.h"
#include "sim/SimulatedHidDevice.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace plexo::test {
namespace {

/** The threads the process has now (the kernel's count, read in one small read). */
int ProcessThreads()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    return -1;
}

class ThreadsEndWithTheirDevices : public FakeBusApplicationFixture
{
protected:
};

TEST_F(ThreadsEndWithTheirDevices, ACrowdOfSilentDevicesComesAndGoesAndLeavesNoThreadsBehind)
{
    constexpr int kDevices = 127;
    auto& engine = Start();
    auto& session = *engine.session;
    RunMessageLoopFor(200);
    const int before = ProcessThreads();

    // Receivers and microphones (with the firmware the program carries) that answer nothing at all, plugged
    // at once: one scan finds them all.
    std::vector<std::shared_ptr<sim::SimulatedHidDevice>> crowd;
    for (int i = 0; i < kDevices; ++i)
    {
        const bool receiver = i % 2 == 0;
        crowd.push_back(std::make_shared<sim::SimulatedHidDevice>(sim::MakeSimulatedProperties(
            receiver ? 42 : 74, "SILENT" + std::to_string(i), receiver ? 0x0300 : 0x0118)));
    }
    const auto pending = [&] {
        return std::count_if(crowd.begin(), crowd.end(), [&](const auto& d) {
            const int t = TargetOf(*d);
            return !engine.hidDevices->GetDeviceInfo(t) || session.IsArrivalPending(t);
        });
    };
    int peak = before;
    double stalled = 0.0;
    {
        WindowStalls stalls;
        for (const auto& device : crowd)
            bus.Plug(device);
        ASSERT_TRUE(RunMessageLoopUntil([&] {
            peak = std::max(peak, ProcessThreads());
            return pending() == 0;
        })) << "every arrival examined";
        RunMessageLoopFor(100);
        stalled = stalls.LongestMs();
    }
    // The crowd's arrivals are signalled a few at a time: the window's thread stays as free as a frame.
    constexpr int kBoundMs = 50;
    EXPECT_LT(stalled, kBoundMs) << "the window's thread held by the crowd's arrival";

    double stalledLeaving = 0.0;
    {
        WindowStalls stalls;
        for (const auto& device : crowd)
            bus.Unplug(device);
        ASSERT_TRUE(RunMessageLoopUntil([&] {
            return std::none_of(crowd.begin(), crowd.end(), [&](const auto& d) {
                const int t = TargetOf(*d);
                return engine.hidDevices->GetDeviceInfo(t).has_value() || session.FindRecordIndex(t) >= 0;
            });
        })) << "every device left";
        RunMessageLoopFor(100);
        stalledLeaving = stalls.LongestMs();
    }
    EXPECT_LT(stalledLeaving, kBoundMs) << "the window's thread held by the crowd's departure";

    // Once the idle time has passed, the threads made for the crowd have ended: a few at most remain.
    constexpr int kFew = 4;
    const bool ended = RunMessageLoopUntil([&] { return ProcessThreads() <= before + kFew; });
    const int left = ProcessThreads();
    EXPECT_TRUE(ended) << left << " threads, " << before << " before the crowd, " << peak << " at its peak";

    const auto quitStarted = std::chrono::steady_clock::now();
    app->shutdown();
    app.reset();
    const auto quitMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - quitStarted);
    EXPECT_LT(quitMs.count(), 1000) << "quit";
    std::printf("%d devices: threads %d before, %d at the peak, %d once they left and idled; the window's longest "
                "wait %.1f ms as they came, %.1f ms as they left; quit %lld ms\n",
                kDevices, before, peak, left, stalled, stalledLeaving, static_cast<long long>(quitMs.count()));
}

} // namespace
} // namespace plexo::test
