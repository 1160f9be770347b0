#pragma once
// Shared set-up of the USB microphone tests: a rig with simulated microphones and small wire helpers.

#include "MessageLoop.h"
#include "devices/models/BrisaEncoding.h"
#include "sim/HidTestRig.h"
#include "sim/SimulatedUsbMicrophone.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace plexo::test {

class MicTest : public ::testing::Test
{
protected:
    std::shared_ptr<sim::SimulatedUsbMicrophone> Plug(std::uint16_t product, std::uint16_t version = 0x0100,
                                                      const std::string& serial = "MIC1")
    {
        auto device = std::make_shared<sim::SimulatedUsbMicrophone>(product, serial, version);
        rig.Plug(device);
        return device;
    }

    int TargetOf(const FakeHidDevice& device) const { return rig.TargetOf(device); }

    /** Requests of one report id, each cut to its first `n` bytes. */
    static std::vector<sim::Bytes> Heads(const sim::SimulatedUsbMicrophone& device, std::uint8_t reportId, std::size_t n = 3)
    {
        std::vector<sim::Bytes> out;
        for (auto r : device.Requests(reportId))
        {
            r.resize(std::min(n, r.size()));
            out.push_back(r);
        }
        return out;
    }

    /** A reply payload of `length` bytes starting with the given ones. */
    static sim::Bytes Padded(sim::Bytes head, std::size_t length)
    {
        head.resize(length, 0);
        return head;
    }

    /** Stores a noise gate with in-range times on the device, as the device's defaults would be. */
    static void StoreGate(sim::SimulatedUsbMicrophone& mic, std::uint8_t block = 1)
    {
        const NoiseGateParams gate {1, -40.0f, 30.0f, 0.05f, 0.2f, -9.0f, 0.2f};
        for (const auto& w : brisa::NoiseGateRegisters(gate, nullptr, true))
            mic.SetRegister(block, w.reg, sim::Bytes(w.payload.begin(), w.payload.begin() + w.length));
    }

    /** Lets posted calls arrive. */
    static void Drain() { RunMessageLoopFor(30); }

    sim::HidTestRig rig;
};

} // namespace plexo::test
