/*
 * Carries reports to and from one opened HID device. Outgoing data gets its report id put in front
 * when that is not zero; incoming reports lose theirs, go into the ring and are then announced.
 * Beside the ring, a few atomic watch words each note the first report that begins with a given
 * command byte, so a caller can arm a watch, send, and later ask for the two bytes that followed.
 */
#include "devices/hid/HidDevice.h"

#include <algorithm>

HidDevice::HidDevice(plexo::HidBackend& backend, const plexo::HidDeviceProperties& properties, std::uint64_t gen,
                     plexo::HidInputArrivals* inputArrivals)
    : firmwareVersion(FirmwareVersion::FromVersionNumber(properties.versionNumber)),
      serialNumber(SerialText(properties)),
      generation(gen),
      maxInputReportSize(std::clamp<std::size_t>(properties.maxInputReportSize, 1, plexo::kMaxHidInputReportSize)),
      slotSize(plexo::HidReportRing::SlotSizeFor(maxInputReportSize)),
      arrivals(inputArrivals),
      device(backend.OpenDevice(properties)),
      ring(slotSize)
{
    if (device != nullptr && device->IsOpen())
        device->SetInputHandler(this);
}

HidDevice::~HidDevice()
{
    if (device != nullptr)
    {
        // The handler is removed before the device closes, so no report is delivered to an object
        // being destroyed.
        device->SetInputHandler(nullptr);
        device.reset();
    }
}

bool HidDevice::WriteLocked(std::uint8_t reportId, const void* data, std::size_t length)
{
    if (device == nullptr || (data == nullptr && length > 0))
        return false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Counts attempts, so a send that fails is included.
    reportsSent.fetch_add(1, std::memory_order_acq_rel);
    if (reportId == 0)
        return device->SetReport(0, bytes, length);
    // Id 5 with data 1, 2 goes out as 5, 1, 2. The scratch buffer is shared by all writes, so two
    // calls must not overlap.
    writeScratch.resize(length + 1);
    writeScratch[0] = reportId;
    std::copy(bytes, bytes + length, writeScratch.begin() + 1);
    return device->SetReport(reportId, writeScratch.data(), writeScratch.size());
}

void HidDevice::OnInputReport(std::uint8_t reportId, const std::uint8_t* report, std::size_t length) noexcept
{
    if (reportId != 0)
    {
        // A numbered report must hold at least its id byte; an empty one is dropped uncounted.
        if (length == 0)
            return;
        ++report;
        --length;
    }
    ring.Write(report, length);
    if (length > 0)
        for (auto& watch : watches)
        {
            auto w = watch.load(std::memory_order_acquire);
            // Only an armed watch that has not yet been answered takes the report, so later ones
            // don't overwrite the first answer.
            if ((w & (kWatchArmed | kWatchArrived)) != kWatchArmed || (w & 0xFFu) != report[0])
                continue;
            // Missing bytes read as 0. A report 10 34 12 in hex gives 0x1234, kept in the word's
            // upper half.
            const std::uint32_t bytes = (length > 1 ? report[1] : 0u) | (length > 2 ? report[2] : 0u) << 8;
            // If the word was changed since it was loaded, the exchange fails and the new value
            // stands.
            watch.compare_exchange_strong(w, w | kWatchArrived | bytes << 16, std::memory_order_acq_rel);
        }
    // Counted and announced only after the ring and the watches hold the report.
    reportsReceived.fetch_add(1, std::memory_order_acq_rel);
    if (arrivals != nullptr)
        arrivals->Notify();
}

juce::String HidDevice::SerialText(const plexo::HidDeviceProperties& properties)
{
    if (!properties.serialNumber.empty())
        return juce::String::fromUTF8(properties.serialNumber.data(), int(std::min<std::size_t>(properties.serialNumber.size(), 256)));
    // Without a serial, the USB location stands in as eight hex digits, such as 0x1A2000 as
    // "001A2000".
    if (properties.locationId != 0)
        return juce::String::formatted("%08X", static_cast<unsigned>(properties.locationId));
    return {};
}

bool HidDevice::Watch(std::uint8_t command) noexcept
{
    const std::uint32_t armed = command | kWatchArmed;
    // The same command's watch starts again; else the first free one is taken.
    for (auto& watch : watches)
        if (const auto w = watch.load(std::memory_order_acquire); w != 0 && (w & 0xFFu) == command)
        {
            // Starting again discards an answer already noted.
            watch.store(armed, std::memory_order_release);
            return true;
        }
    for (auto& watch : watches)
    {
        std::uint32_t free = 0;
        if (watch.compare_exchange_strong(free, armed, std::memory_order_acq_rel))
            return true;
    }
    // Every watch is taken by another command.
    return false;
}

void HidDevice::ForgetWatched() noexcept
{
    for (auto& watch : watches)
        watch.store(0, std::memory_order_release);
}

std::optional<std::uint16_t> HidDevice::Watched(std::uint8_t command) const noexcept
{
    // Empty both for a command that is not watched and for one still unanswered.
    for (const auto& watch : watches)
        if (const auto w = watch.load(std::memory_order_acquire); w != 0 && (w & 0xFFu) == command)
            return (w & kWatchArrived) != 0 ? std::optional<std::uint16_t>(std::uint16_t(w >> 16)) : std::nullopt;
    return std::nullopt;
}
