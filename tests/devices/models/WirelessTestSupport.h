#pragma once
// Shared set-up of the wireless device-model tests: a rig with simulated wireless devices, binding helpers
// and clocks that tests can steer.

#include "MessageLoop.h"
#include "SteppingClock.h"
#include "sim/HidTestRig.h"
#include "sim/SimulatedWirelessDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace plexo::test {

/** A clock that answers with the values of a function of the read count. */
class ScriptedClock final : public Clock
{
public:
    explicit ScriptedClock(std::function<double(int)> f) : fn(std::move(f)) {}
    double NowMs() const noexcept override { return fn(reads++); }
    int Reads() const noexcept { return reads.load(); }

private:
    std::function<double(int)> fn;
    mutable std::atomic<int> reads {0};
};

class WirelessTest : public ::testing::Test
{
protected:
    template <typename Device = sim::SimulatedWirelessDevice>
    std::shared_ptr<Device> Plug(std::uint16_t product, const std::string& serial, std::uint16_t version = 0x0300)
    {
        auto device = std::make_shared<Device>(product, serial, version);
        rig.Plug(device);
        return device;
    }

    int TargetOf(const FakeHidDevice& device) const { return rig.TargetOf(device); }

    /** Points a device object at the device (running its information poll). */
    template <typename Model>
    void Bind(Model& model, const FakeHidDevice& device)
    {
        model.target.Set(TargetOf(device));
    }

    /** Lets posted deliveries arrive. */
    static void Drain() { RunMessageLoopFor(30); }

    /** Report-9 requests since the last clear, each cut to its first `n` bytes. */
    static std::vector<sim::Bytes> Heads(const sim::SimulatedWirelessDevice& device, std::size_t n = 3, std::uint8_t reportId = 9)
    {
        std::vector<sim::Bytes> out;
        for (auto r : device.Requests(reportId))
        {
            r.resize(std::min(n, r.size()));
            out.push_back(r);
        }
        return out;
    }

    /** Whether a request with these leading bytes went out since the last clear. */
    static bool Sent(const sim::SimulatedWirelessDevice& device, const sim::Bytes& head, std::uint8_t reportId = 9)
    {
        for (const auto& r : Heads(device, head.size(), reportId))
            if (r == head)
                return true;
        return false;
    }

    sim::HidTestRig rig;
};

} // namespace plexo::test
