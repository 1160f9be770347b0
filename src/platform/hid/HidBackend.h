#pragma once
// The HID service the transport runs on: a device set to enumerate, devices to open, output reports to send
// and input reports delivered on one event thread. Two implementations: LinuxHidBackend (hidraw and sysfs)
// and FakeHidBackend (simulated devices for tests).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plexo {

/** Largest input report the transport accepts; devices that report a larger (or zero) size are ignored. */
constexpr std::size_t kMaxHidInputReportSize = 4096;

/** What the system tells about one present HID device (one interface). Missing numbers read as 0. */
struct HidDeviceProperties
{
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t usagePage = 0;            // primary usage page (of the first top-level collection)
    std::int64_t uniqueId = 0;              // names one enumeration of the device; new at each re-enumeration
    std::string serialNumber;               // empty when the device has none
    std::uint32_t locationId = 0;           // where the device sits on the bus; 0 when unknown
    std::uint16_t versionNumber = 0;        // BCD release number (bcdDevice)
    std::size_t maxInputReportSize = 0;     // report-id byte included when reports are numbered
    bool numberedReports = false;           // the device's reports carry a report id
    std::string path;                       // back-end specific address of the device (a /dev node)
};

/** Receives input reports of one opened device, on the back-end's event thread. */
class HidInputHandler
{
public:
    virtual ~HidInputHandler() = default;

    /** One input report as it came from the device: when reportId is non-zero its first byte is the id.
        Must not block, lock or allocate. */
    virtual void OnInputReport(std::uint8_t reportId, const std::uint8_t* report, std::size_t length) noexcept = 0;
};

/** One device, found by its uniqueId and opened (or not: see IsOpen). Destroying it stops its input and
    closes it; after the destructor returns no input report of it is delivered any more. */
class HidBackendDevice
{
public:
    virtual ~HidBackendDevice() = default;

    /** Whether opening succeeded. A device that could not be opened sends nothing and receives nothing. */
    virtual bool IsOpen() const = 0;

    /** Sends one output report, synchronously. `report` is what goes on the wire: when reportId is
        non-zero it starts with the id byte. */
    virtual bool SetReport(std::uint8_t reportId, const std::uint8_t* report, std::size_t length) = 0;

    /** Starts delivering input reports to `handler` (null stops them). Stopping returns only once no
        delivery to the previous handler is running or can start. */
    virtual void SetInputHandler(HidInputHandler* handler) = 0;
};

class HidBackend
{
public:
    virtual ~HidBackend() = default;

    /** Prepares the service (the HID manager). False when it cannot: the transport then runs without
        devices and without its event thread. */
    virtual bool Start() = 0;

    /** The devices of the maker's vendor id present now, in the system's order. */
    virtual std::vector<HidDeviceProperties> CopyDevices() = 0;

    /** Opens the device described by `device` (an entry of CopyDevices). Null when it is gone. */
    virtual std::unique_ptr<HidBackendDevice> OpenDevice(const HidDeviceProperties& device) = 0;

    /** Runs on the event thread: delivers waiting input reports, waiting at most `timeoutMs` for one. */
    virtual void RunEvents(int timeoutMs) = 0;

    /** Makes a RunEvents that is waiting return early. */
    virtual void Wake() = 0;

    /** The longest wait the event thread should ask of RunEvents. A back-end that is woken by everything
        that changes what it waits on (devices opened or closed, shutdown) can wait long while idle. */
    virtual int MaxEventWaitMs() const { return 10; }
};

/** The vendor id of the maker's devices (0xF0A5): the back-ends list only devices of it. */
constexpr std::uint16_t kMakerVendorId = 61605;

} // namespace plexo
