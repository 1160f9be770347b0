#pragma once
// A stepping clock for code that waits on a simulated device: before each read it lets the bus deliver every
// input report that is due, so a wait for an answer the device has already given never runs out only because
// the bus thread has not run yet, however far each read moves the time. A wait for an answer that never
// comes still runs out after a bounded number of reads.
//
// It owns its stepping clock, or reads one the bus itself runs on (the bus reads that one directly, never
// this wrapper, which would wait for itself).

#include "SteppingClock.h"
#include "platform/hid/FakeHidBackend.h"
#include "sim/HidTestRig.h"

#include <optional>

namespace plexo::test {

class DeliveringClock final : public Clock
{
public:
    DeliveringClock(sim::HidTestRig& rig, double stepMs) : bus(rig.Bus()), own(std::in_place, stepMs), stepping(*own) {}
    DeliveringClock(FakeHidBackend& bus, SteppingClock& stepping) : bus(bus), stepping(stepping) {}

    double NowMs() const noexcept override
    {
        bus.WaitUntilDelivered(kDeliveryBoundMs);
        return stepping.NowMs();
    }
    int Reads() const noexcept { return stepping.Reads(); }
    /** The time the next read returns. */
    double Peek() const noexcept { return stepping.Peek(); }
    void Advance(double ms) noexcept { stepping.Advance(ms); }

    /** Only a bus thread that never delivers meets this bound; a delivery ends the wait at once. */
    static constexpr int kDeliveryBoundMs = 60000;

private:
    FakeHidBackend& bus;
    std::optional<SteppingClock> own;
    SteppingClock& stepping;
};

} // namespace plexo::test
