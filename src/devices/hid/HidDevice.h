#pragma once
// One opened device of the transport: the back-end's device, its firmware version and serial text, and the
// ring its input reports fill on the HID thread. Owned by HidDevices; used under its mapsLock.

#include "devices/hid/FirmwareVersion.h"
#include "devices/hid/HidInputArrivals.h"
#include "devices/hid/HidReportRing.h"
#include "platform/hid/HidBackend.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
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

    /** Sends one output report; a non-zero report id goes in front of the data. `scratch` is the caller's
        reusable buffer. */
    bool Write(std::uint8_t reportId, const void* data, std::size_t length, std::vector<std::uint8_t>& scratch);

    /** The oldest unread input report, without its report id; at most min(length, slotSize) bytes. */
    bool Read(void* destination, std::size_t length) noexcept { return ring.Read(destination, length); }

    /** HID thread: copies the report (without a non-zero report id) into the ring. */
    void OnInputReport(std::uint8_t reportId, const std::uint8_t* report, std::size_t length) noexcept override;

    /** Serial text: the serial number, else the LocationID as "%08X" when non-zero, else empty. */
    static juce::String SerialText(const plexo::HidDeviceProperties& properties);

    /** Input reports that reached the ring since the device was opened (any thread). */
    std::uint64_t ReportsReceived() const noexcept { return reportsReceived.load(std::memory_order_acquire); }

    FirmwareVersion firmwareVersion;
    juce::String serialNumber;
    /** Output reports sent (under the transport's mapsLock). */
    std::uint64_t reportsSent = 0;
    int openCount = 0;
    const std::uint64_t generation;
    const std::size_t maxInputReportSize;
    const std::size_t slotSize;

private:
    plexo::HidInputArrivals* const arrivals;
    std::atomic<std::uint64_t> reportsReceived { 0 };
    std::unique_ptr<plexo::HidBackendDevice> device;
    plexo::HidReportRing ring;
};
