#pragma once
// One opened device of the transport: the back-end's device, its firmware version and serial text, and the
// ring its input reports fill on the HID thread. Owned by HidDevices; used under its mapsLock.

#include "devices/hid/FirmwareVersion.h"
#include "devices/hid/HidInputArrivals.h"
#include "devices/hid/HidReportRing.h"
#include "platform/hid/HidBackend.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <mutex>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class HidDevice final : public plexo::HidInputHandler
{
public:
    /** Opens the device (found by the caller in the current device set); `generation` tells this open apart
        from earlier and later ones of the same target. Each report that reaches the ring is counted in
        `arrivals` when given. */
    HidDevice(plexo::HidBackend& backend, const plexo::HidDeviceProperties& properties, std::uint64_t generation,
              plexo::HidInputArrivals* arrivals = nullptr);
    /** Stops the input reports (no callback runs once this returns), then closes the device. */
    ~HidDevice() override;

    HidDevice(const HidDevice&) = delete;
    HidDevice& operator=(const HidDevice&) = delete;

    /** Sends one output report; a non-zero report id goes in front of the data. Writes to this device take
        turns (WriteLock); writes to other devices never wait for them. `mayWrite`, asked under the write lock
        just before the send, can still refuse it. Any thread. */
    template <typename MayWrite>
    bool Write(std::uint8_t reportId, const void* data, std::size_t length, MayWrite&& mayWrite)
    {
        std::lock_guard<std::mutex> turn(writeLock);
        return mayWrite() && WriteLocked(reportId, data, length);
    }
    bool Write(std::uint8_t reportId, const void* data, std::size_t length)
    {
        return Write(reportId, data, length, [] { return true; });
    }
    /** Waits for a write in progress to end: one that began before the call is over once it returns. */
    void WaitForWrites() { std::lock_guard<std::mutex> turn(writeLock); }

    /** The oldest unread input report, without its report id; at most min(length, slotSize) bytes. */
    bool Read(void* destination, std::size_t length) noexcept { return ring.Read(destination, length); }

    /** HID thread: copies the report (without a non-zero report id) into the ring. */
    void OnInputReport(std::uint8_t reportId, const std::uint8_t* report, std::size_t length) noexcept override;

    /** Serial text: the serial number, else the LocationID as "%08X" when non-zero, else empty. */
    static juce::String SerialText(const plexo::HidDeviceProperties& properties);

    /** Watches for the next input report whose byte 0 is `command` and keeps its bytes 1 and 2 as it arrives,
        whoever reads the report later; a watch of the same command starts again. False when every watch is
        taken. Any thread. */
    bool Watch(std::uint8_t command) noexcept;
    /** Bytes 1 and 2 of the watched report once it arrived (byte 1 in the low byte). Any thread. */
    std::optional<std::uint16_t> Watched(std::uint8_t command) const noexcept;
    /** Ends every watch, with what it kept. Any thread. */
    void ForgetWatched() noexcept;
    /** Calls `visit` (command, bytes 1 and 2) for each watched report that arrived. Any thread. */
    template <typename Visit>
    void ForEachWatched(Visit&& visit) const
    {
        for (const auto& watch : watches)
            if (const auto w = watch.load(std::memory_order_acquire); (w & kWatchArrived) != 0)
                visit(std::uint8_t(w & 0xFFu), std::uint16_t(w >> 16));
    }

    /** Input reports that reached the ring since the device was opened (any thread). */
    std::uint64_t ReportsReceived() const noexcept { return reportsReceived.load(std::memory_order_acquire); }

    FirmwareVersion firmwareVersion;
    juce::String serialNumber;
    /** Output reports sent. Any thread. */
    std::uint64_t ReportsSent() const noexcept { return reportsSent.load(std::memory_order_acquire); }
    int openCount = 0; // under the transport's mapsLock
    const std::uint64_t generation;
    const std::size_t maxInputReportSize;
    const std::size_t slotSize;

private:
    bool WriteLocked(std::uint8_t reportId, const void* data, std::size_t length);

    plexo::HidInputArrivals* const arrivals;
    std::atomic<std::uint64_t> reportsReceived { 0 };
    std::atomic<std::uint64_t> reportsSent { 0 };
    std::mutex writeLock;
    std::vector<std::uint8_t> writeScratch; // under writeLock
    /** Watched replies: 0 free; else the command in bits 0-7, kWatchArmed, and once the report came
        kWatchArrived with its bytes 1 and 2 in bits 16-31. Written by Watch and the HID thread only. */
    static constexpr std::uint32_t kWatchArmed = 1u << 8, kWatchArrived = 1u << 9;
    std::array<std::atomic<std::uint32_t>, 4> watches {};
    std::unique_ptr<plexo::HidBackendDevice> device;
    plexo::HidReportRing ring;
};
