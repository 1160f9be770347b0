#pragma once
// An in-memory HID bus for tests. Simulated devices (FakeHidDevice and subclasses) are plugged and unplugged
// at any time; each plug is a new enumeration with a new uniqueId. Output reports the host sends reach the
// device synchronously, on the sender's thread (FakeHidDevice::OnOutputReport), and are recorded as they
// went on the wire. Input reports the device sends (SendInputReport) are queued and delivered by RunEvents,
// i.e. on the transport's event thread, optionally after a delay measured on the given clock.
//
//     plexo::FakeHidBackend bus;                          // or FakeHidBackend bus(manualClock);
//     auto mic = std::make_shared<plexo::FakeHidDevice>(props);
//     bus.Plug(mic);                                      // seen by the next scan
//     ... host writes ...  mic->OutputReports()           // the bytes on the wire
//     mic->SendInputReport(9, payload, 63);               // delivered on the event thread
//     bus.WaitUntilDelivered();                           // waits (bounded) for the event thread
//     bus.Unplug(mic);

#include "core/Clock.h"
#include "platform/hid/HidBackend.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace plexo {

class FakeHidBackend;
class FakeHidHostDevice;

/** One report as it went on the wire: when reportId is non-zero, bytes[0] is the id. */
struct FakeHidReport
{
    std::uint8_t reportId = 0;
    std::vector<std::uint8_t> bytes;

    friend bool operator==(const FakeHidReport& a, const FakeHidReport& b) { return a.reportId == b.reportId && a.bytes == b.bytes; }
};

/** A simulated device. Subclass it and override OnOutputReport to answer the host. Thread-safe. */
class FakeHidDevice : public std::enable_shared_from_this<FakeHidDevice>
{
public:
    explicit FakeHidDevice(HidDeviceProperties properties);
    virtual ~FakeHidDevice();

    /** The device's properties; uniqueId is the one of its current (or last) enumeration. */
    HidDeviceProperties Properties() const;
    /** Changes what the device reports (for example its version after an update); seen from the next plug. */
    void SetProperties(const HidDeviceProperties& properties);

    /** Device side: the host sent an output report (wire bytes). Runs on the sender's thread, after the
        report was recorded. Return false to make the host's send fail. Default: accept. */
    virtual bool OnOutputReport(const FakeHidReport& report);

    /** Device side: sends an input report. `payload` excludes the report id; the wire report gets the id
        in front when `reportId` is non-zero. Delivered after `delayMs` (on the bus clock) to the hosts that
        have the device open with an input handler; dropped when the device is not plugged. */
    void SendInputReport(std::uint8_t reportId, const std::uint8_t* payload, std::size_t length, double delayMs = 0.0);
    void SendInputReport(std::uint8_t reportId, const std::vector<std::uint8_t>& payload, double delayMs = 0.0);

    /** Every output report received since plugging or the last clear, in order. */
    std::vector<FakeHidReport> OutputReports() const;
    void ClearOutputReports();

    /** Number of host opens alive (of the current enumeration). */
    int OpenCount() const;

    /** Failure injection: the host's open of this device fails / its sends fail. */
    void SetOpenFails(bool fails);
    void SetWriteFails(bool fails);

private:
    friend class FakeHidBackend;
    friend class FakeHidHostDevice;

    mutable std::mutex mutex;
    HidDeviceProperties props;
    std::vector<FakeHidReport> outputs;
    FakeHidBackend* bus = nullptr; // set while plugged
    int openCount = 0;
    bool openFails = false;
    bool writeFails = false;
};

class FakeHidBackend final : public HidBackend
{
public:
    explicit FakeHidBackend(const Clock& clock = Clock::System());
    ~FakeHidBackend() override;

    /** Puts the device on the bus as a new enumeration; returns its new uniqueId. */
    std::int64_t Plug(const std::shared_ptr<FakeHidDevice>& device);
    /** Takes the device off the bus: hosts that have it open can no longer send or receive. */
    void Unplug(const std::shared_ptr<FakeHidDevice>& device);
    void UnplugAll();
    std::vector<std::shared_ptr<FakeHidDevice>> Devices() const;

    /** Makes Start fail, as when the system's HID manager cannot be created. */
    void SetStartFails(bool fails);

    /** Waits (at most timeoutMs, real time) until every input report that is due has been delivered by
        the event thread. False on time-out (for example when no event thread runs). */
    bool WaitUntilDelivered(int timeoutMs = 2000);
    /** Input reports queued and not yet delivered. */
    std::size_t PendingInputReports() const;

    // HidBackend
    bool Start() override;
    std::vector<HidDeviceProperties> CopyDevices() override;
    std::unique_ptr<HidBackendDevice> OpenDevice(const HidDeviceProperties& device) override;
    void RunEvents(int timeoutMs) override;
    void Wake() override;

private:
    friend class FakeHidDevice;
    friend class FakeHidHostDevice;

    struct Pending
    {
        const FakeHidDevice* device;
        std::int64_t enumeration;
        double dueMs;
        FakeHidReport report;
    };

    void Queue(const FakeHidDevice* device, std::int64_t enumeration, FakeHidReport report, double delayMs);
    void Register(FakeHidHostDevice* host);
    void Unregister(FakeHidHostDevice* host);

    const Clock& clock;
    mutable std::mutex mutex; // guards everything below; held while input reports are delivered
    std::condition_variable wakeUp;
    std::condition_variable delivered;
    std::vector<std::shared_ptr<FakeHidDevice>> devices;
    std::vector<FakeHidHostDevice*> handlers;
    std::deque<Pending> pending;
    std::int64_t nextUniqueId = 0x1000;
    bool startFails = false;
    bool woken = false;
};

} // namespace plexo
