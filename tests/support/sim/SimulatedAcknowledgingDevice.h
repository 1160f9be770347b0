#pragma once
// A simulated device whose answers carry an acknowledgement byte and can be delayed or withheld: the
// behaviour shared by the simulated wireless devices and USB microphones.

#include "sim/SimulatedHidDevice.h"

#include <mutex>
#include <vector>

namespace plexo::sim {

class SimulatedAcknowledgingDevice : public SimulatedHidDevice
{
public:
    using SimulatedHidDevice::SimulatedHidDevice;

    /** Replies after this many milliseconds of the bus clock. */
    void SetReplyDelay(double ms);
    /** Answers nothing at all (writes still succeed). */
    void SetSilent(bool silent);
    /** Byte 1 of every answer (default "A"). */
    void SetAcknowledge(std::uint8_t ack);

    /** Output payloads of one report id, in order (report id removed). */
    std::vector<Bytes> Requests(std::uint8_t reportId) const;

protected:
    /** Sends `payload` padded to `length` with the acknowledgement in byte 1, unless silent. Call under
        `stateMutex`. */
    void Answer(std::uint8_t reportId, Bytes payload, std::size_t length);

    mutable std::mutex stateMutex;

private:
    double replyDelayMs = 0.0;
    bool silent = false;
    std::uint8_t acknowledge = 'A';
};

} // namespace plexo::sim
