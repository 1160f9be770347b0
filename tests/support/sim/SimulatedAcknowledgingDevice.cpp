/*
 * Keeps the settings that shape an answer and reads them when the answer is made, so a change
 * affects later answers only.
 */
#include "sim/SimulatedAcknowledgingDevice.h"

namespace plexo::sim {

void SimulatedAcknowledgingDevice::SetReplyDelay(double ms)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    replyDelayMs = ms;
}

void SimulatedAcknowledgingDevice::SetSilent(bool s)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    silent = s;
}

void SimulatedAcknowledgingDevice::SetAcknowledge(std::uint8_t ack)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    acknowledge = ack;
}

// A report without bytes is skipped, as begin() + 1 would pass its end.
std::vector<Bytes> SimulatedAcknowledgingDevice::Requests(std::uint8_t reportId) const
{
    std::vector<Bytes> out;
    for (const auto& report : OutputReports())
        if (report.reportId == reportId && !report.bytes.empty())
            out.emplace_back(report.bytes.begin() + 1, report.bytes.end());
    return out;
}

// Takes no lock itself: stateMutex is not recursive, so locking here would deadlock with the
// caller's lock.
void SimulatedAcknowledgingDevice::Answer(std::uint8_t reportId, Bytes payload, std::size_t length)
{
    if (silent)
        return;
    // Also cuts a payload that is too long.
    payload.resize(length, 0);
    if (payload.size() > 1)
        payload[1] = acknowledge;
    Reply(reportId, payload, replyDelayMs);
}

} // namespace plexo::sim
